# tests/lib/tmux.sh leaves nothing behind: a test that starts tmux servers
# and then passes, fails half way or stops them itself leaves no server, no
# socket (in /tmp/tmux-UID or anywhere) and no folder, and the test's own
# EXIT trap, set before or after the helpers are sourced, still runs.
set -euo pipefail
: "${QZV_TESTLIB:?}"
work=$(mktemp -d /tmp/qzv-cleanup.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# how the test using the helpers ends, and where its own EXIT trap is set
cases=(
  "passes trap-before"
  "fails trap-before"
  "fails trap-after"
  "stops-then-restarts trap-after"
)
for row in "${cases[@]}"; do
  read -r how trap_at <<<"$row"
  rm -f -- "$work/notes" "$work/own-cleanup"
  status=0
  HOW=$how TRAP_AT=$trap_at NOTES=$work/notes MARK=$work/own-cleanup bash -c '
    set -eu
    [ "$TRAP_AT" = trap-before ] && trap "touch \"$MARK\"" EXIT
    source "$QZV_TESTLIB/tmux.sh"
    [ "$TRAP_AT" = trap-after ] && trap "tmux_stop; touch \"$MARK\"" EXIT
    tmux_start /tmp
    echo "$TMUX_TMPDIR $TMUX_SOCKET $(tmx display -p "#{socket_path}")" >"$NOTES"
    case $HOW in
      fails) exit 3 ;;
      stops-then-restarts)
        tmux_stop
        TMUX_SOCKET=$TMUX_SOCKET-2
        tmux_start /tmp
        echo "$TMUX_TMPDIR $TMUX_SOCKET $(tmx display -p "#{socket_path}")" >>"$NOTES" ;;
    esac
  ' || status=$?
  case $how in fails) [ "$status" -eq 3 ] ;; *) [ "$status" -eq 0 ] ;; esac ||
    fail "$how: the test's status became $status"
  [ -e "$work/own-cleanup" ] || fail "$how ($trap_at): the test's own EXIT trap did not run"
  [ -s "$work/notes" ] || fail "$how: no server was started"
  while read -r folder socket path; do
    case $path in "$folder"/*) ;; *) fail "$how: the socket $path is outside the test's folder $folder" ;; esac
    [ ! -e "$folder" ] || fail "$how: $folder is still there"
    [ ! -e "$path" ] || fail "$how: the socket $path is still there"
    [ ! -e "/tmp/tmux-$(id -u)/$socket" ] || fail "$how: a socket $socket in /tmp/tmux-$(id -u)"
    ! pgrep -f -- "-L $socket " >/dev/null || fail "$how: the server $socket still runs"
  done <"$work/notes"
done
echo ok
