# -p against a private scheduler whose queue keeps each job's bytes: the job
# is the member as UTF-8, titled with the member's name; a queue that refuses
# jobs gets our own one-line message and a failure status.
source "$(dirname "$0")/common.bash"
source "$QZV_TESTLIB/cups-private.sh"
cd "$T"
read -r socket pid < <(cups_private_start "$T/cups") || fail "no private scheduler"
cleanup_steps=("kill -TERM $pid 2>/dev/null; sleep 0.2" "${cleanup_steps[@]}")
export CUPS_SERVER="$socket" HOME="$T/cups/home"
unset PRINTER LPDEST

# Box lines, accents, CR LF and a form feed; Ctrl-Z ends the text.
{ cp437_doc 3; printf '\xc9\xcd\xbb\x0c\r\nlast\r\n\x1anot printed'; } > spring1
zip -q prod.zip spring1
{ cp437_doc 3; printf '\xc9\xcd\xbb\x0c\r\nlast\r\n'; } | iconv -f CP437 -t UTF-8 > expected

expect_status "print" 0 "$PK" prod -p SPRING1
for ((i = 0; i < 100; i++)); do [ -f "$T/cups/jobs/job-1" ] && break; sleep 0.05; done
cmp "$T/cups/jobs/job-1" expected || fail "the job is not the member as UTF-8: $(od -c "$T/cups/jobs/job-1" | head)"
# The job is titled by the member and its first line.
expect_eq "job title" "spring1 - line 1 ─═│ café" "$(cat "$T/cups/jobs/job-1.title")"

PATH=$cups_sbin_path cupsreject keep
expect_status "refused job" 1 "$PK" prod -p spring1
expect_eq "refused message" "pkunzip: prod.zip: member spring1: not printed: no printer is ready or the print service is not running" "$(cat "$T/err")"

# The refusals lp words well enough to say in our own words: an lp that
# says each, as the scheduler does when a queue's quota is reached or too
# many jobs are under way.
mkdir "$T/fake"
while IFS='|' read -r said expected; do
  printf '#!/bin/sh\ncat >/dev/null\necho "lp: %s" >&2\nexit 1\n' "$said" > "$T/fake/lp"
  chmod +x "$T/fake/lp"
  expect_status "lp saying $said" 1 env PATH="$T/fake:$PATH" "$PK" prod -p spring1
  expect_eq "when lp says $said" "pkunzip: prod.zip: member spring1: not printed: $expected" "$(cat "$T/err")"
done <<'CASES'
Quota limit reached.|the session's space is full (its print quota is reached)
Too many active jobs.|too many prints are still under way; try again when they are done
Unable to connect to the print service.|no printer is ready or the print service is not running
CASES

# An lp that stops reading the job and fails (as the demo's lp does when
# its queue never came): the print fails with our words, never by SIGPIPE.
# The member is larger than a pipe holds, so the job is still being written.
printf '#!/bin/sh\nhead -c 1 >/dev/null\nexec 0<&-\nsleep 0.2\nexit 1\n' > "$T/fake/lp"
head -c 300000 /dev/zero | tr '\0' 'x' | fold -w 70 > big1
zip -q prod.zip big1
expect_status "lp leaving the job unread" 1 env PATH="$T/fake:$PATH" "$PK" prod -p big1
expect_eq "when lp leaves the job unread" "pkunzip: prod.zip: member big1: not printed: no printer is ready or the print service is not running" "$(cat "$T/err")"
echo ok
