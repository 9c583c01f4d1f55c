# Shell helpers for end-to-end tests in a real terminal: a tmux server of the
# test's own (never the user's), an 80x25 pane, keys in, screen text out.
# Source this file; it defines tmux_start, tmux_keys, tmux_screen, tmux_wait_for,
# tmux_wait_for_screen, wait_for_key_wait and tmux_stop, and stops the server
# when the test's shell exits.
#
# The servers' sockets live in a folder of the test's own (TMUX_TMPDIR),
# which tmux_stop removes: a test leaves no socket in /tmp/tmux-UID.

TMUX_SOCKET="qzvtest-$$-${RANDOM}"
TMUX_TMPDIR=$(mktemp -d /tmp/qzv-tmux.XXXXXX)
export TMUX_TMPDIR
unset TMUX

tmx() { tmux -f /dev/null -L "$TMUX_SOCKET" "$@"; }

# tmux_start DIR COMMAND...: a pane of 80x25 in DIR running a shell, in which
# COMMAND is typed; LC_ALL=C.UTF-8 unless the caller set TMUX_LOCALE.
tmux_start() {
  local dir=$1; shift
  mkdir -p -m 0700 "$TMUX_TMPDIR"
  tmx new-session -d -x 80 -y 25 -c "$dir" \
    env -i PATH="$PATH" HOME="${HOME:-/tmp}" TERM=xterm-256color \
    LC_ALL="${TMUX_LOCALE:-C.UTF-8}" ${TMUX_ENV:-} bash --norc --noprofile
  tmx set-option -g status off >/dev/null
  tmx resize-window -x 80 -y 25 2>/dev/null || true
  # The shell is ready once it shows its prompt.
  tmux_wait_for '.' >/dev/null || return 1
  if [ $# -gt 0 ]; then tmux_type "$*"; tmx send-keys Enter; fi
  eval "_tmux_add_exit_step $(trap -p EXIT)"
}

# Puts tmux_stop in front of the caller's EXIT trap rather than in its
# place, so that the caller's own clean-up (its temporary folder) still runs.
# Called with the words of `trap -p EXIT`: trap -- 'COMMAND' EXIT.
_tmux_add_exit_step() {
  local command=${3:-}
  case $command in
    tmux_stop*) ;;
    "") trap tmux_stop EXIT ;;
    *) trap "tmux_stop; $command" EXIT ;;
  esac
}

# tmux_type TEXT: types TEXT literally.
tmux_type() { tmx send-keys -l "$1"; }

# tmux_keys KEY...: tmux key names (Escape, Up, F1, q, ...).
tmux_keys() { tmx send-keys "$@"; }

# tmux_screen: the 25 rows of the pane as text.
tmux_screen() { tmx capture-pane -p; }

# tmux_wait_for REGEX [SECONDS]: waits until the screen matches REGEX.
tmux_wait_for() {
  local pattern=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    tmux_screen | grep -qE -- "$pattern" && return 0
    sleep 0.05
  done
  echo "timed out waiting for /$pattern/; the screen:" >&2
  tmux_screen >&2
  return 1
}

# tmux_wait_for_screen FILE [SECONDS]: waits until the screen is the text of
# FILE (a golden screen), trailing blank lines aside.
tmux_wait_for_screen() {
  local file=$1 limit=${2:-10} i want
  want=$(cat "$file")
  for ((i = 0; i < limit * 20; i++)); do
    [ "$(tmux_screen)" = "$want" ] && return 0
    sleep 0.05
  done
  echo "timed out waiting for the screen of $file; the screen:" >&2
  tmux_screen >&2
  return 1
}

# wait_for_key_wait PID [SECONDS]: waits until process PID waits for a key
# with no time limit: blocked in poll or ppoll without a timeout, or in a read
# of its standard input. In raw mode poll returns at once while a byte is
# unread, so everything typed before has been taken and acted on.
wait_for_key_wait() {
  local pid=$1 limit=${2:-10} i call poll ppoll read
  case $(uname -m) in
    x86_64) poll=7 ppoll=271 read=0 ;;
    aarch64) poll=-1 ppoll=73 read=63 ;;
    *) echo "wait_for_key_wait: unknown machine $(uname -m)" >&2; return 1 ;;
  esac
  for ((i = 0; i < limit * 20; i++)); do
    read -r -a call < "/proc/$pid/syscall" 2>/dev/null || call=()
    case ${call[0]:-} in
      "$poll") [ "$((${call[3]} & 0xffffffff))" = $((0xffffffff)) ] && return 0 ;;
      "$ppoll") [ "${call[3]}" = 0x0 ] && return 0 ;;
      "$read") [ "${call[1]}" = 0x0 ] && return 0 ;;
    esac
    sleep 0.05
  done
  echo "timed out waiting for process $pid to wait for a key" >&2
  return 1
}

# tmux_stop: ends the server and removes the sockets' folder (tmux_start
# makes it again for a further server). Once the folder is gone there is
# no server to end, and a tmux client would fall back to /tmp/tmux-UID.
tmux_stop() {
  if [ -d "$TMUX_TMPDIR" ]; then
    tmx kill-server 2>/dev/null || true
    rm -rf -- "$TMUX_TMPDIR"
  fi
}

# The folder goes however the test ends, even before its first server.
eval "_tmux_add_exit_step $(trap -p EXIT)"
