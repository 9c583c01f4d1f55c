#!/usr/bin/env bash
# scripts/run around a stand-in qzv, in a build folder of the test's own:
# the private print queue files a job as a PDF, qzv runs in demo/kit with the
# drives set, its status is passed on, and the scheduler is gone afterwards,
# after a normal end and after SIGTERM alike.
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

build=$work/build
mkdir -p "$build/bin" "$build/libexec" "$build/share"
# The build's PDF printer (its filter and its model), where a build keeps them.
ln -s "$QZV_LIBEXEC" "$build/libexec/qzv"
ln -s "$(dirname "$(dirname "$QZV_LIBEXEC")")/share/qzv" "$build/share/qzv"
# The stand-in notes where it runs and which scheduler it sees, prints one
# document and ends as $FAKE_END says: at once with status 7 (the job still
# on its way, which scripts/run must let through), or once the PDF is there
# by waiting for a signal.
cat >"$build/bin/qzv" <<'FAKE'
#!/usr/bin/env bash
{ pwd; echo "$DOSDRIVE_B"; echo "$DOSDRIVE_C"; echo "$CUPS_SERVER"; } >"$NOTES"
printf 'Spring Crappie Fishing\r\n50\xf8F\r\n' | iconv -f CP437 -t UTF-8 | lp -s -t spring1 || exit 90
[ "$FAKE_END" = status ] && exit 7
for ((i = 0; i < 200; i++)); do
  ls "$PRINTED"/*spring1*.pdf >/dev/null 2>&1 && break
  sleep 0.05
done
touch "$NOTES.waiting"
exec sleep 30
FAKE
chmod +x "$build/bin/qzv"

run_case() {  # run_case END EXPECTED_STATUS
  local end=$1 expected=$2 status=0 pid
  rm -rf "$build/demo" "$work/notes"*
  env QZV_BUILD="$build" QZV_RUN_NO_BUILD=1 QZV_PRIVATE_PRINTER=1 NOTES="$work/notes" \
    PRINTED="$build/demo/printed" FAKE_END="$end" bash "$QZV_SOURCE/scripts/run" </dev/null 2>"$work/stderr" &
  pid=$!
  if [ "$end" = wait ]; then
    for ((i = 0; i < 300; i++)); do [ -e "$work/notes.waiting" ] && break; sleep 0.05; done
    [ -e "$work/notes.waiting" ] || fail "$end: the stand-in never got going: $(cat "$work/stderr")"
    kill -TERM "$pid"
  fi
  wait "$pid" || status=$?
  [ "$status" -eq "$expected" ] || fail "$end: status $status, expected $expected; stderr: $(cat "$work/stderr")"

  mapfile -t notes <"$work/notes"
  [ "${notes[0]}" = "$build/demo/kit" ] || fail "$end: ran in ${notes[0]}"
  [ "${notes[1]}" = "$build/demo/drive-b" ] || fail "$end: DOSDRIVE_B=${notes[1]}"
  [ "${notes[2]}" = "$build/demo/drive-c" ] || fail "$end: DOSDRIVE_C=${notes[2]}"
  grep -q "$build/demo/printed" "$work/stderr" || fail "$end: no word of where printed releases go"
  local pdf
  pdf=$(ls "$build/demo/printed"/*spring1*.pdf 2>/dev/null | head -n 1)
  [ -n "$pdf" ] || fail "$end: nothing filed in printed/"
  [ "$(head -c 5 "$pdf")" = "%PDF-" ] || fail "$end: $pdf is no PDF"

  local socket=${notes[3]}
  [ -n "$socket" ] || fail "$end: CUPS_SERVER not set for qzv"
  [ ! -e "${socket%/*}" ] || fail "$end: the scheduler's folder ${socket%/*} is still there"
  ! pgrep -f -- "${socket%/*}/etc/cupsd.conf" >/dev/null || fail "$end: the scheduler still runs"
}

run_case status 7
run_case wait 143
echo ok
