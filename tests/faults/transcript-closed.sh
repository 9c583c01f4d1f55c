# Standard output closed early in transcript mode (a pipe whose reader has
# gone): qzv ends by itself with status 1 and says nothing, whether the
# reader went between frames or while a command line was writing.
source "$(dirname "$0")/common.bash"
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
