# qzv in a real terminal (tmux, 80x25): the start screen as its golden
# screen, Q clears the screen, exits 0 and leaves the terminal's mode as it
# was; end of input is not possible here, so also SIGTERM. (Ignored keys are
# checked on a pseudo-terminal, where the test can see each key read:
# faults.Keys.IgnoredKeysChangeNothing.)
source "$(dirname "$0")/common.bash"
source "$QZV_TESTLIB/tmux.sh"
make_recorder
TMUX_ENV="COMSPEC=$work/interp" tmux_start "$work"
tmux_type "stty -a > $work/before; $QZV_BIN; echo \"rc=\$?\"; stty -a > $work/after; echo saved"
tmux_keys Enter
tmux_wait_for_screen "$golden/start-screen.txt" || fail "not the start screen"
# The cursor is hidden while the screen is shown.
[ "$(tmx display -p '#{cursor_flag}')" = 0 ] || fail "cursor shown"

# Q clears the screen and ends with 0; the terminal's mode is as before.
tmux_keys Q
tmux_wait_for '^rc=0$'
[ "$(tmux_screen | head -1)" = "rc=0" ] || { tmux_screen >&2; fail "screen not cleared before exit"; }
tmux_wait_for '^saved$'
cmp -s "$work/before" "$work/after" || { diff "$work/before" "$work/after" >&2; fail "terminal mode changed"; }
[ "$(tmx display -p '#{cursor_flag}')" = 1 ] || fail "cursor hidden after exit"

# A terminal handed to a command line: the logo show's lines run in the
# terminal's own mode, with the cursor shown, and the screen comes back whole.
cat > "$work/interp" <<SH
#!/bin/sh
stty -a > "$work/during"
printf '%s\n' "\$2" >> "$work/lines"
SH
tmux_type "clear; $QZV_BIN; echo \"rc=\$?\""
tmux_keys Enter
tmux_wait_for 'GRAPHICS    - if you can display graphics'
tmux_keys 1
tmux_wait_for 'KESTRA FISHING PRODUCTS'
cmp -s "$work/before" "$work/during" || fail "a command ran in the program's raw mode"
[ "$(cat "$work/lines")" = "$(printf '%s\n' 'pkunzip show' 'slide kstlogo' 'del *.tif')" ] || fail "logo show lines"

# SIGTERM from outside: terminal restored, death by that signal.
# The qzv of this pane only: other tests may run their own meanwhile.
qzv_pid=$(pgrep -P "$(tmx display -p '#{pane_pid}')" -x qzv) || fail "no qzv to signal"
kill -TERM "$qzv_pid"
tmux_wait_for '^rc=143$'
stty_now=$(mktemp)
tmux_type "stty -a > $stty_now; echo now-saved"; tmux_keys Enter
tmux_wait_for '^now-saved$'
cmp -s "$work/before" "$stty_now" || fail "terminal mode after SIGTERM"
rm -f "$stty_now"
[ "$(tmx display -p '#{cursor_flag}')" = 1 ] || fail "cursor hidden after SIGTERM"
echo ok
