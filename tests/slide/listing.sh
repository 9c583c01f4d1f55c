#!/usr/bin/env bash
# slide with output to a pipe: one line per picture in name order, messages
# for what is no picture, and the exit statuses.
# Usage: listing.sh TESTPIC KIT_PICTURES_DIR
set -euo pipefail
testpic=$1 kitpics=$2
slide=$QZV_LIBEXEC/slide
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# run ARGS...: runs slide with stdin from /dev/null; sets out, err, rc.
run() {
  rc=0
  "$slide" "$@" </dev/null >"$work/out" 2>"$work/err" || rc=$?
  out=$(cat "$work/out") err=$(cat "$work/err")
}
expect() { # expect WHAT ACTUAL EXPECTED
  [ "$2" == "$3" ] || fail "$1: got [$2], expected [$3]"
}

# The kit's own pictures, in show order.
mkdir kit && cp "$kitpics"/kstlogo*.tif kit/
cd kit
run kstlogo
cd ..
expect "kit rc" "$rc" 0
expect "kit pictures" "$out" "$(for i in 1 2 3 4; do echo "slide: kstlogo$i.tif (640x350)"; done)"

# A set with a file that is no picture in the middle: the others still show.
mkdir mixed && cd mixed
"$testpic" shot1.tif 255 0 0
echo "not a picture" > shot2.tif
"$testpic" SHOT3.TIF 0 0 255
"$testpic" other.tif 0 255 0
run shot
expect "mixed rc" "$rc" 1
expect "mixed out" "$out" $'slide: shot1.tif (64x35)\nslide: SHOT3.TIF (64x35)'
expect "mixed err" "$err" "slide: shot2.tif: not a TIFF picture"

# No pictures: a message naming the set, nothing shown.
run none
expect "none rc" "$rc" 1
expect "none out" "$out" ""
expect "none err" "$err" "slide: no pictures none*.tif"

# A name's control bytes never reach the terminal as controls.
"$testpic" $'esc\e[2J.tif' 255 255 0
printf 'x' > $'esc\a.tif'
printf 'x' > $'esc\n.tif'
controls() { grep -q $'[\x01-\x1f\x7f]' "$work/out" "$work/err"; }
run esc
expect "control rc" "$rc" 1
controls && fail "control bytes in: $out / $err"
[ "$(wc -l <"$work/out")" -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 2 ] || fail "control: $out / $err"
run $'none\e[2J'
expect "control none rc" "$rc" 1
controls && fail "control bytes in: $err"

# Bad calls.
run
expect "no name rc" "$rc" 2
run ../mixed/shot
expect "path rc" "$rc" 2
expect "path out" "$out" ""
run ""
expect "empty rc" "$rc" 2
echo PASS
