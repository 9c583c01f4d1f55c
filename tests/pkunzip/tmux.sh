# -cm in a real 80x25 terminal: 24 lines and the prompt, an arrow key as the
# page key (none of its bytes left for the next reader), the last page on a
# cleared screen (no line of the page before), the user's terminal mode
# given back; stopped from outside while it waits (SIGSTOP or SIGTSTP) and
# continued with fg, it takes the terminal again and shows its prompt again;
# SIGTERM while it waits ends it by that signal, terminal restored.
source "$(dirname "$0")/common.bash"
source "$QZV_TESTLIB/tmux.sh"
cd "$T"
cp437_doc 30 > doc
zip -q docs.zip doc

tmux_start "$T"
tmux_type "stty -g > before; $PK docs -cm doc; echo \"rc=\$?\"; stty -g | cmp -s - before && echo SAME; read -r x; echo \"left=<\$x>\""
tmux_keys Enter
tmux_wait_for '^-- More --'
screen=$(tmux_screen)
expect_eq "row 24" "line 24 ─═│ café" "$(sed -n 24p <<<"$screen")"
expect_eq "row 25" "-- More --  (Space: next page, Esc or Q: stop)" "$(sed -n 25p <<<"$screen")"
tmux_keys Up
tmux_wait_for '^-- End of document --'
screen=$(tmux_screen)
expect_eq "the last page alone" "$(for i in 25 26 27 28 29 30; do echo "line $i ─═│ café"; done; echo '-- End of document --  (press any key)')" "$(grep -v '^$' <<<"$screen")"
tmux_keys Up
tmux_wait_for '^SAME$'
tmux_screen | grep -q '^rc=0$' || fail "pkunzip did not end with 0"
tmux_type z
tmux_keys Enter
tmux_wait_for '^left=<z>$'

# pager_signal SIGNAL LINE: types LINE on a cleared screen, waits for the
# first prompt and sends SIGNAL to the pkunzip it started.
pager_signal() {
  tmux_keys C-l
  tmux_type "clear; $2"
  tmux_keys Enter
  tmux_wait_for '^-- More --'
  local pane pid
  pane=$(tmx display-message -p '#{pane_pid}')
  pid=$(pgrep -P "$pane" -x pkunzip) || fail "no pkunzip under the pane's shell"
  kill -"$1" "$pid"
}

# Stopped from outside while waiting for a key, then fg: the prompt is the
# last line again and Space alone (no Enter) is the page key.
more='-- More --  (Space: next page, Esc or Q: stop)'
for sig in STOP TSTP; do
  pager_signal "$sig" "$PK docs -cm doc"
  tmux_wait_for 'Stopped'
  tmux_type "fg"
  tmux_keys Enter
  for ((i = 0; i < 200; i++)); do
    [ "$(tmux_screen | grep -v '^$' | tail -1)" == "$more" ] && break
    sleep 0.05
  done
  expect_eq "SIG$sig: the prompt again after fg" "$more" "$(tmux_screen | grep -v '^$' | tail -1)"
  tmux_keys Space
  tmux_wait_for '^-- End of document --'
  tmux_keys Space
  # The rest of a list is dropped when one of its commands stops: the
  # checks come as a line of their own (fg's status is the job's).
  tmux_type "echo \"rc=\$?\"; stty -g | cmp -s - before && echo BACK"
  tmux_keys Enter
  tmux_wait_for '^BACK$'
  tmux_screen | grep -q '^rc=0$' || { tmux_screen >&2; fail "SIG$sig: pkunzip did not end with 0"; }
done

# SIGTERM while waiting for a key.
pager_signal TERM "$PK docs -cm doc; echo \"rc=\$?\"; stty -g | cmp -s - before && echo RESTORED"
tmux_wait_for '^RESTORED$'
tmux_screen | grep -q '^rc=143$' || { tmux_screen >&2; fail "not ended by SIGTERM"; }
echo ok
