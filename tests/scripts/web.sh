# scripts/web on the build: it serves, and when it is stopped it takes its
# private print scheduler, that scheduler's folder and the server's work
# folder with it.
set -euo pipefail
: "${QZV_SOURCE:?}" "${QZV_BIN:?}"
build=$(dirname -- "$(dirname -- "$QZV_BIN")")
work=$(mktemp -d /tmp/qzv-web-script.XXXXXX)
web="" cupsd="" scheduler=""
# Whatever the outcome, nothing of the run is left: the script, its
# scheduler (should the script have left it), their folders.
finish() {
  [ -z "$web" ] || { kill -TERM "$web" 2>/dev/null; wait "$web" 2>/dev/null; } || true
  [ -z "$cupsd" ] || kill -TERM "$cupsd" 2>/dev/null || true
  [ -z "$scheduler" ] || rm -rf -- "$(dirname -- "$scheduler")"
  rm -rf -- "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/log" ] && cat -- "$work/log" >&2; exit 1; }

# alive PID: the process runs (a zombie has ended).
alive() { [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat"; }

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
QZV_BUILD=$build QZV_RUN_NO_BUILD=1 bash "$QZV_SOURCE/scripts/web" --listen "127.0.0.1:$port" >"$work/log" 2>&1 &
web=$!
for ((i = 0; i < 300; i++)); do
  grep -q 'listening on' "$work/log" && break
  alive "$web" || fail "scripts/web ended before it served"
  sleep 0.1
done
grep -q "listening on http://127.0.0.1:$port/" "$work/log" || fail "no address said"

scheduler=$(sed -n 's|.*printing: a queue per session at \(.*\)/socket/cups\.sock.*|\1|p' "$work/log")
[ -n "$scheduler" ] && [ -f "$scheduler/cupsd.pid" ] || fail "no private scheduler"
cupsd=$(cat -- "$scheduler/cupsd.pid")
alive "$cupsd" || fail "the scheduler is not running"

kill -TERM "$web"
wait "$web" || true
web=""
for ((i = 0; i < 100; i++)); do alive "$cupsd" || break; sleep 0.05; done
! alive "$cupsd" || fail "the private scheduler still runs after scripts/web stopped"
[ ! -e "$(dirname -- "$scheduler")" ] || fail "the scheduler's folder is left behind"
[ ! -e "${TMPDIR:-/tmp}/qzv-web-$port" ] || fail "the server's work folder is left behind"
echo "ok"
