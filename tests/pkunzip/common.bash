# Shared by the shell tests of pkunzip: strict mode, a private folder, the
# binary, and checks that say what differed.
set -euo pipefail
PK="$QZV_LIBEXEC/pkunzip"
FIXTURES="$QZV_SOURCE/tests/pkunzip/fixtures"
T=$(mktemp -d "${TMPDIR:-/tmp}/pkunzip-sh-XXXXXX")
cleanup_steps=("rm -rf '$T'")
trap 'for s in "${cleanup_steps[@]}"; do eval "$s"; done' EXIT
export LC_ALL=C.UTF-8
unset UNZIP UNZIPOPT ZIPINFO ZIPINFOOPT

fail() { echo "FAIL: $*" >&2; exit 1; }

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  [ "$2" == "$3" ] && return 0
  echo "FAIL: $1" >&2
  diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2 || true
  exit 1
}

# expect_status WHAT EXPECTED COMMAND...: runs COMMAND, stderr to $T/err.
expect_status() {
  local what=$1 want=$2 got=0; shift 2
  "$@" 2>"$T/err" || got=$?
  [ "$got" -eq "$want" ] || fail "$what: status $got, wanted $want; stderr: $(cat "$T/err")"
}

# A code page 437 document with CR LF line ends: line N of COUNT.
cp437_doc() {
  local i
  for ((i = 1; i <= $1; i++)); do printf 'line %d \xc4\xcd\xb3 caf\x82\r\n' "$i"; done
}
