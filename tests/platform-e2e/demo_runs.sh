# The demo as a newcomer meets it. Keys typed while it sets up are neither
# echoed nor taken: the terminal does not echo meanwhile, and the start
# screen then waits for keys typed after it. And its closing report counts
# what this run printed and copied, not what earlier runs left in the same
# demo folder.
source "$(dirname "$0")/demo.bash"

# A system print service that answers only when the test says so: the
# demo asks it for a default printer before qzv starts, and notes the
# terminal's mode at that moment.
mkdir -p "$work/held"
cat >"$work/held/lpstat" <<EOF2
#!/bin/bash
if [ "\$1" = -d ]; then
  stty -a </dev/tty >"$work/mode-while-held"
  for ((i = 0; i < 600; i++)); do [ -e "$work/go" ] && break; sleep 0.05; done
  echo "no system default destination"
  exit 0
fi
exec $(command -v lpstat) "\$@"
EOF2
chmod +x "$work/held/lpstat"
HOME=$work/home TMUX_ENV="QZV_BUILD=$build QZV_RUN_NO_BUILD=1 PATH=$work/held:$PATH" \
  tmux_start "$work" "bash $QZV_SOURCE/scripts/run; echo \"rc=\$?\""
for ((i = 0; i < 200; i++)); do [ -s "$work/mode-while-held" ] && break; sleep 0.05; done
[ -s "$work/mode-while-held" ] || fail "the demo never asked for a printer"
grep -qw -- -echo "$work/mode-while-held" || fail "the terminal echoes while the demo sets up: $(cat "$work/mode-while-held")"
# Keys that would lead to the how-to screen, typed before the first screen.
tmux_type "2i"
touch "$work/go"
tmux_wait_for 'GRAPHICS    - if you can display graphics' 30
# Q quits from the start screen; had 2 and I been taken, it would be a key
# of the how-to screen instead.
press Q '^rc=' 30
tmux_screen | grep -q '^rc=0$' || fail "scripts/run: $(tmux_screen | grep '^rc=')"
tmux_stop

# run KEYS: scripts/run with KEYS from a pipe; its report in $work/report.
run() {
  printf '%s' "$1" | HOME=$work/home QZV_BUILD=$build QZV_RUN_NO_BUILD=1 QZV_PRIVATE_PRINTER=1 \
    bash "$QZV_SOURCE/scripts/run" >/dev/null 2>"$work/report" || fail "scripts/run: status $?: $(cat "$work/report")"
}
# Print prod1 and copy it to drive B:, then a run that does neither, then
# one that copies two releases (one of them again).
run '2i pab c1ab c1db q'
grep -qx 'qzv-demo: 1 release printed as PDF in .*' "$work/report" || fail "first run: $(cat "$work/report")"
grep -qx 'qzv-demo: 2 files copied to drive B: are in .*' "$work/report" ||
  fail "first run: $(cat "$work/report")"
run 'q'
grep -qx 'qzv-demo: nothing was printed' "$work/report" || fail "second run: $(cat "$work/report")"
grep -qx 'qzv-demo: no file was copied to drive B: or C:' "$work/report" || fail "second run: $(cat "$work/report")"
run '2i c1ab c1fb q'
grep -qx 'qzv-demo: 2 files copied to drive B: are in .*' "$work/report" || fail "third run: $(cat "$work/report")"
echo ok
