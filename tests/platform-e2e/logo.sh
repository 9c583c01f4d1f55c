# The logo show from the start screen (key 1), in the demo: the pictures
# appear on the terminal's alternate screen, the show ends by itself or
# with Esc, the main menu follows, and no .tif is left in the kit directory.
source "$(dirname "$0")/demo.bash"

# SLIDE_SECONDS for each picture, and the keys pressed once a picture is up:
# a short show left to run out, and a long one that only Esc ends in time.
cases=(
  "0.5 none"
  "60 Escape"
)
for row in "${cases[@]}"; do
  read -r seconds key <<<"$row"
  TMUX_SOCKET="qzvtest-$$-$RANDOM"   # a server of its own for each run
  start_demo "SLIDE_SECONDS=$seconds"
  tmux_keys 1
  for ((i = 0; i < 200; i++)); do
    [ "$(tmx display -p '#{alternate_on}')" = 1 ] && tmux_screen | grep -q '[▀▄█▌▐▁▂▃▅▆▇]' && break
    sleep 0.05
  done
  [ "$i" -lt 200 ] || { tmux_screen >&2; fail "$key: no picture on the screen"; }
  [ "$key" = none ] || tmux_keys "$key"
  tmux_wait_for 'INDEX of CONTENTS' 20
  [ "$(tmx display -p '#{alternate_on}')" = 0 ] || fail "$key: the alternate screen is still on"
  expect_kit_unchanged "logo show ($key)"
  quit_demo
  tmux_stop
done
echo ok
