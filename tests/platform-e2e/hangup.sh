# Closing the terminal under the demo (the tmux server killed, a hangup for
# everything in it) ends scripts/run, qzv and the commands it runs, and
# stops the private print scheduler and removes its folder; at the start
# screen and while a release is paged alike.
source "$(dirname "$0")/demo.bash"

# keys from the start screen, each with the screen it leads to
cases=(
  "-"
  "2=INDEX.of.CONTENTS I=HOW.TO.USE.THIS.PROGRAM x=│Q│UIT R=SELECT.ITEM.TO.BE.READ A=^--.More.--"
)
for keys in "${cases[@]}"; do
  TMUX_SOCKET="qzvtest-$$-$RANDOM"   # a server of its own for each run
  start_demo
  if [ "$keys" != - ]; then
    for step in $keys; do press "${step%%=*}" "${step#*=}"; done
  fi
  pane=$(tmx display -p '#{pane_pid}')
  # scripts/run has become the demo script it runs (exec).
  run=$(pgrep -P "$pane" -f 'packaging/qzv-demo') || fail "$keys: no demo script under the pane"
  cupsd=$(pgrep -P "$run" -x cupsd) || fail "$keys: no scheduler under scripts/run"
  conf=$(tr '\0' '\n' </proc/"$cupsd"/cmdline | sed -n '/^-c$/{n;p}')
  cups_dir=${conf%/etc/cupsd.conf}
  [ -d "$cups_dir" ] || fail "$keys: no scheduler folder at $cups_dir"
  others=$(pgrep -s "$(ps -o sid= -p "$pane" | tr -d ' ')" | grep -vx "$pane" | tr '\n' ' ')

  tmux_stop
  # A generous limit, only against a hang: under a loaded machine the
  # scheduler's own shutdown takes seconds.
  for ((i = 0; i < 600; i++)); do
    alive=""
    for pid in $run $cupsd $others; do kill -0 "$pid" 2>/dev/null && alive+="$pid "; done
    [ -z "$alive" ] && break
    sleep 0.05
  done
  if [ -n "$alive" ]; then
    ps -o pid,stat,args -p "$(echo $alive | tr ' ' ,)" >&2 || true
    kill -TERM $cupsd 2>/dev/null || true   # the test's own leftovers
    for ((i = 0; i < 200; i++)); do kill -0 "$cupsd" 2>/dev/null || break; sleep 0.05; done
    rm -rf -- "$cups_dir"
    fail "$keys: still running after the hangup: $alive"
  fi
  [ ! -e "$cups_dir" ] || fail "$keys: the scheduler's folder $cups_dir is still there"
done
echo ok
