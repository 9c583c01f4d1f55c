# PRINT in the demo: the release goes to scripts/run's private queue, which
# files it as a PDF in demo/printed/ whose text reads back as the release,
# line for line (blank lines and ½ ¼ ° included, over page breaks); the
# PRINT page comes back at once, and scripts/run ends with 0 after Q and
# says where the PDF is. Also with a scheduler that takes a second to come
# up, which scripts/run must wait for before it adds its queue.
source "$(dirname "$0")/demo.bash"
printed=$build/demo/printed

mkdir -p "$work/slow"
cat >"$work/slow/cupsd" <<EOF2
#!/bin/sh
sleep 1
exec $(command -v cupsd || echo /usr/sbin/cupsd) "\$@"
EOF2
chmod +x "$work/slow/cupsd"

# how the scheduler starts, the release's letter on page 1 and its member
# (prod6: one PDF page; prod2: several), and PATH for scripts/run
cases=(
  "at-once J prod6 $PATH"
  "slowly D prod2 $work/slow:$PATH"
)
for row in "${cases[@]}"; do
  read -r how letter member path <<<"$row"
  rm -rf -- "$printed"
  TMUX_SOCKET="qzvtest-$$-$RANDOM"   # a server of its own for each run
  PATH=$path start_demo
  to_page1 P 'SELECT ITEM TO BE PRINTED'
  press "$letter" 'SELECT ITEM TO BE PRINTED'

  pdf=""
  for ((i = 0; i < 1200; i++)); do   # up to a minute: the first job starts the filters cold
    pdf=$(ls "$printed"/*"$member"*.pdf 2>/dev/null | head -n 1) || true
    [ -n "$pdf" ] && break
    sleep 0.05
  done
  [ -n "$pdf" ] || fail "$how: no PDF in $printed: $(ls -A "$printed" 2>&1 | tr '\n' ' ')"
  [ "$(head -c 5 "$pdf")" = "%PDF-" ] || fail "$how: $pdf does not start as a PDF"
  file -b "$pdf" | grep -q '^PDF document' || fail "$how: file(1) says: $(file -b "$pdf")"
  [ "$(ls -A "$printed" | wc -l)" -eq 1 ] || fail "$how: printed/ holds: $(ls -A "$printed" | tr '\n' ' ')"
  member_lines "$member" >"$work/want"
  grep -q '½' "$work/want" && grep -q '¼' "$work/want" || fail "$member: no ½ and ¼ to check"
  python3 "$QZV_TESTLIB/pdf-lines.py" "$pdf" <"$work/want" || fail "$how: the PDF is not laid out as $member is"

  quit_demo
  tmux_screen | grep -qF "1 release printed as PDF in $printed/" || fail "$how: no word at the end of where the PDF is"
  expect_kit_unchanged "PRINT ($how)"
  tmux_stop
done
echo ok
