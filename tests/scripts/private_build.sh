# As root, a build inside a folder only its owner may enter (as a clone in
# root's home is): what runs as another user is staged where that user may
# read it. The stage helper gives the build itself when it is reachable,
# else a copy nobody can run (and runs here); scripts/web serves from such
# a build and removes its copy when it stops. Not root: nothing runs as
# another user, so there is nothing to check (skipped).
set -euo pipefail
: "${QZV_SOURCE:?}" "${QZV_BIN:?}" "${QZV_DEMO:?}"
[ "$(id -u)" -eq 0 ] || { echo "not root: no other user runs anything"; exit 77; }
source "$QZV_SOURCE/tests/lib/stage.sh"
build=$(dirname -- "$(dirname -- "$QZV_BIN")")
work=$(mktemp -d /tmp/qzv-private-build.XXXXXX)
web="" tree=""
finish() {
  [ -z "$web" ] || { kill -TERM "$web" 2>/dev/null; wait "$web" 2>/dev/null; } || true
  stage_remove "$tree" "$work/home/build"
  rm -rf -- "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/log" ] && cat -- "$work/log" >&2; exit 1; }

# The build's programs in a folder only root may enter.
private=$work/home/build
mkdir -p "$private/demo"
chmod 0700 "$work/home"
cp -R -- "$build/bin" "$build/libexec" "$build/share" "$private/"
cp -R -- "$QZV_DEMO/kit" "$private/demo/"

# Reachable: the build itself.
chmod 0755 "$work"
open=$work/open
mkdir -p "$open/bin" "$open/libexec"
cp -- "$build/bin/qzv" "$open/bin/" && cp -R -- "$build/libexec/qzv" "$open/libexec/"
tree=$(stage_for_user nobody "$open") || fail "no tree for a reachable build"
[ "$tree" = "$open" ] || fail "a reachable build was staged"
# Out of reach: a copy that nobody runs.
tree=$(stage_for_user nobody "$private") || fail "no stage"
[ "$tree" != "$private" ] || fail "an unreachable build was not staged"
mkdir -p "$work/kit" && cp -- "$private/demo/kit/prod.zip" "$work/kit/" && chmod -R a+rwX "$work/kit"
(cd "$work/kit" && printf '2i raq' | setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
   env -u COMSPEC "$tree/bin/qzv" >"$work/session" 2>&1) || fail "the staged qzv: status $?: $(tail -5 "$work/session")"
grep -q 'FOR IMMEDIATE RELEASE' "$work/session" || fail "the staged qzv read no release through its interpreter"
stage_remove "$tree" "$private"
[ ! -e "$tree" ] || fail "the stage is left"
tree=""

# scripts/web from the private build serves, and leaves no stage behind.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
QZV_BUILD=$private QZV_RUN_NO_BUILD=1 bash "$QZV_SOURCE/scripts/web" --listen "127.0.0.1:$port" >"$work/log" 2>&1 &
web=$!
for ((i = 0; i < 300; i++)); do
  grep -q 'listening on' "$work/log" && break
  kill -0 "$web" 2>/dev/null || fail "scripts/web ended before it served"
  sleep 0.1
done
grep -q 'listening on' "$work/log" || fail "scripts/web did not serve"
tree=$(sed -n 's/.*they run a copy of its programs in //p' "$work/log")
[ -n "$tree" ] && [ -d "$tree" ] || fail "scripts/web did not say where it staged the programs"
kill -TERM "$web"
wait "$web" || true
web=""
[ ! -e "$tree" ] || fail "scripts/web left its stage $tree"
tree=""
echo ok
