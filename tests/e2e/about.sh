# --help and --version for every program: the usage and the manual page on
# standard output, the kit's version, status 0. Around them every other
# command line does what it did: qzv ignores other arguments (keys from a
# pipe as ever), the stand-ins' DOS-style lines keep their meaning, and
# qzv-web names an unknown option as unknown.
source "$(dirname "$0")/common.bash"
: "${QZV_LIBEXEC:?}"
version=$(sed -n 's/^project(qzv VERSION \([0-9.]*\).*/\1/p' "$QZV_SOURCE/CMakeLists.txt")
bin=$(dirname -- "$QZV_BIN")
# qzv-demo, the script, runs the qzv of the build.
printf '#!/bin/sh\nQZV_DEMO_PROGRAM=%q exec bash %q "$@"\n' "$QZV_BIN" "$QZV_SOURCE/packaging/qzv-demo" >"$work/qzv-demo"
chmod +x "$work/qzv-demo"
declare -A path=([qzv]=$QZV_BIN [qzv-web]=$bin/qzv-web [doscmd]=$QZV_LIBEXEC/doscmd
                 [pkunzip]=$QZV_LIBEXEC/pkunzip [slide]=$QZV_LIBEXEC/slide [qzv-demo]=$work/qzv-demo)
cd "$work"
for program in qzv doscmd pkunzip slide qzv-web qzv-demo; do
  status=0
  "${path[$program]}" --help >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] && [ ! -s "$work/err" ] || fail "$program --help: status $status, $(cat "$work/err")"
  head -n 1 "$work/out" | grep -q "^usage: $program\\b" || fail "$program --help: $(head -n 1 "$work/out")"
  grep -qF "$program(1)" "$work/out" || [ "$program" = qzv-web ] || fail "$program --help names no manual page"
  status=0
  out=$("${path[$program]}" --version </dev/null) || status=$?
  [ "$status" -eq 0 ] && [ "$out" = "$program (qzv) $version" ] || fail "$program --version: status $status, '$out'"
done

# expect STATUS PATTERN COMMAND...: COMMAND ends with STATUS, its output
# (both streams) matching PATTERN.
expect() {
  local want=$1 pattern=$2 status=0
  shift 2
  "$@" >"$work/out" 2>&1 </dev/null || status=$?
  [ "$status" -eq "$want" ] && grep -qE -- "$pattern" "$work/out" ||
    fail "$*: status $status (not $want): $(head -n 5 "$work/out")"
}
expect 127 'Bad command or file name' "${path[doscmd]}" /C --help   # a line, as before
expect 2 '^usage: doscmd /C LINE' "${path[doscmd]}" --help extra
expect 2 'unknown option --' "${path[pkunzip]}" --help prod
expect 2 'unknown option --bogus' "${path[qzv-web]}" --bogus
expect 2 'unknown option --bogus' "${path[qzv-web]}" --bogus=1
expect 2 '--listen needs a value' "${path[qzv-web]}" --listen
# Pictures named --help*.tif are a set like any other.
unzip -q -o "$QZV_DEMO/kit/show.zip" kstlogo1.tif -d "$work" && mv "$work/kstlogo1.tif" "$work/--help1.tif"
expect 0 'slide: --help1.tif' "${path[slide]}" --help
# qzv with other arguments: the program as ever, its keys from the pipe.
status=0
printf 'q' | COMSPEC=/bin/false "$QZV_BIN" --help extra >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] && [ "$(grep -c $'^\f$' "$work/out")" -eq 1 ] || fail "qzv --help extra: status $status"
echo ok
