# The transcript under faults: standard output closed early (a pipe whose
# reader has gone) ends qzv by itself with status 1, silently, whether the
# reader went between frames or while a command line was writing; and a
# locale that is not UTF-8 leaves the frames UTF-8.
source "$(dirname "$0")/common.bash"

for locale in C POSIX; do
  printf '2' | LC_ALL=$locale LANG=$locale "$QZV_BIN" > "$work/frames" || fail "status under LC_ALL=$locale"
  split_frames "$work/frames"
  frame_is 1 start-screen
  frame_is 2 main-menu
done
cat > "$work/interp" <<'SH'
#!/bin/sh
exec yes 'command output'
SH
chmod +x "$work/interp"
export COMSPEC=$work/interp

# keys STREAM READER-BYTES: qzv's status, the reader taking only the first bytes.
check() {
  local what=$1 keys=$2 bytes=$3 status
  set +e
  printf '%s' "$keys" | timeout 60 "$QZV_BIN" 2> "$work/err" | head -c "$bytes" > /dev/null
  status=${PIPESTATUS[1]}
  set -e
  [ "$status" = 1 ] || fail "$what: status $status (124 is a hang, 141 death by SIGPIPE)"
  [ ! -s "$work/err" ] || fail "$what: it said: $(cat "$work/err")"
}

# Endless moves (page 1, then t and b for ever), each a frame; the reader
# leaves after a few frames.
moves="2i $(printf 'tb%.0s' {1..5000})"
check "between frames" "$moves" 20000
# The logo show's command writes without end; the reader leaves during it.
check "during a command" "1" 30000
echo ok
