# scripts/test's view of a ctest run (scripts/lib/run-ctest and its awk
# view) on real ctest runs of a small project: every line within 100
# columns, failures and skips by name, the counts at the end, ctest's own
# output in the log, and a skipped test never reported as all passed.
set -euo pipefail
: "${QZV_SOURCE:?}"
work=$(mktemp -d /tmp/qzv-test-view.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
long=suite.$(printf 'x%.0s' {1..140})

# project NAME [LINES...]: a ctest project whose CMakeLists.txt holds LINES
# after 300 passing tests and one that skips itself.
project() {
  local dir=$work/$1
  shift
  mkdir -p "$dir"
  {
    echo 'cmake_minimum_required(VERSION 3.20)'
    echo 'project(view NONE)'
    echo 'enable_testing()'
    echo 'foreach(i RANGE 1 300)'
    echo '  add_test(NAME pass.number${i} COMMAND true)'
    echo 'endforeach()'
    echo 'add_test(NAME skips.itself COMMAND sh -c "exit 77")'
    echo 'set_tests_properties(skips.itself PROPERTIES SKIP_RETURN_CODE 77)'
    printf '%s\n' "$@"
  } >"$dir/CMakeLists.txt"
  cmake -S "$dir" -B "$dir/build" >/dev/null
}

# view NAME: runs the view on project NAME; its output in $work/NAME.out.
view() {
  status=0
  bash "$QZV_SOURCE/scripts/lib/run-ctest" phase "$work/$1/build" --test-dir "$work/$1/build" -j 8 \
    2>"$work/$1.out" || status=$?
}

within_100() {
  local wide
  wide=$(awk 'length($0) > 100' "$1")
  [ -z "$wide" ] || fail "lines wider than 100 columns in $1: $wide"
}

# A passing run with a skip: the skip by name, the counts, the log.
project passing
view passing
[ "$status" -eq 0 ] || fail "passing run: status $status"
within_100 "$work/passing.out"
[ "$(wc -l <"$work/passing.out")" -eq 3 ] || fail "passing run: $(cat "$work/passing.out")"
grep -qx '  skipped: skips.itself' "$work/passing.out" || fail "the skip is not named: $(cat "$work/passing.out")"
grep -qx 'scripts/test: phase: passed (301 tests: 300 passed, 0 failed, 1 skipped)' "$work/passing.out" ||
  fail "passing run's closing line: $(cat "$work/passing.out")"
! grep -q '100% tests passed' "$work/passing.out" || fail "a run with a skip reported as 100% passed"
grep -q 'skips.itself (Skipped)' "$work/passing/build/logs/ctest.log" || fail "ctest's own output is not in the log"

# A failing run: each failure by name with its kind, a disabled test as a
# skip, the counts, where the output is; the status is ctest's.
project failing \
  'add_test(NAME fails.plainly COMMAND false)' \
  'add_test(NAME crashes.hard COMMAND sh -c "kill -SEGV $$")' \
  'add_test(NAME is.missing COMMAND /nonexistent/program)' \
  "add_test(NAME $long COMMAND sh -c \"echo its output; exit 1\")" \
  'add_test(NAME is.disabled COMMAND true)' \
  'set_tests_properties(is.disabled PROPERTIES DISABLED TRUE)'
view failing
[ "$status" -ne 0 ] || fail "failing run: status 0"
within_100 "$work/failing.out"
for want in '  FAILED: fails.plainly (Failed)' '  FAILED: crashes.hard (Exception: SegFault)' \
  '  FAILED: is.missing (Not Run)' '  skipped: is.disabled' '  skipped: skips.itself' \
  "  FAILED: ${long:0:80}"; do
  grep -qF -- "$want" "$work/failing.out" || fail "missing '$want' in: $(cat "$work/failing.out")"
done
grep -qx 'scripts/test: phase: FAILED (306 tests: 300 passed, 4 failed, 2 skipped)' "$work/failing.out" ||
  fail "failing run's closing line: $(cat "$work/failing.out")"
grep -q 'its output' "$work/failing/build/logs/ctest.log" || fail "a failing test's output is not in the log"
! grep -q 'its output' "$work/failing.out" || fail "a failing test's output in the view"

# On a terminal the progress is one line, redrawn in place.
(cd "$work/passing/build" && ctest -j 8) 2>&1 |
  QZV_VIEW_TTY=1 awk -f "$QZV_SOURCE/scripts/lib/ctest-view" >"$work/tty.out"
[ "$(tr -cd '\n' <"$work/tty.out" | wc -c)" -eq 1 ] || fail "progress on more than one line: $(cat -v "$work/tty.out")"
tr '\r' '\n' <"$work/tty.out" >"$work/tty.lines"
within_100 "$work/tty.lines"
grep -q '\[301/301\] 300 passed, 0 failed, 1 skipped' "$work/tty.lines" || fail "no progress: $(cat -v "$work/tty.out")"
echo "ok"
