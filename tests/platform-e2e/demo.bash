# Shared by the platform end-to-end scripts: the demo as scripts/run starts
# it, in a real 80x25 terminal (tmux), on a build folder of the test's own.
#
# $work/build holds links to the build's bin/ and libexec/ and a fresh demo/
# (kit/prod.zip, kit/show.zip, empty drive-b/ and drive-c/), so the build's
# own demo folder stays as the build made it and tests can run side by side.
set -euo pipefail
: "${QZV_BIN:?}" "${QZV_LIBEXEC:?}" "${QZV_DEMO:?}" "${QZV_SOURCE:?}" "${QZV_TESTLIB:?}"
source "$QZV_TESTLIB/tmux.sh"

work=$(mktemp -d /tmp/qzv-pe2e.XXXXXX)
build=$work/build
kit=$build/demo/kit
cleanup() { tmux_stop; rm -rf -- "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$build" "$kit" "$build/demo/drive-b" "$build/demo/drive-c" "$work/home"
ln -s "$(dirname "$QZV_BIN")" "$build/bin"
ln -s "$(dirname "$QZV_LIBEXEC")" "$build/libexec"
cp -- "$QZV_DEMO/kit/prod.zip" "$QZV_DEMO/kit/show.zip" "$kit/"
kit_files_before=$(ls -A "$kit")

# start_demo [VAR=VALUE...]: scripts/run without its build step, with its
# private PDF printer, in tmux; waits for the start screen. The shell prints
# "rc=STATUS" when scripts/run ends.
start_demo() {
  HOME=$work/home TMUX_ENV="QZV_BUILD=$build QZV_RUN_NO_BUILD=1 QZV_PRIVATE_PRINTER=1 $*" \
    tmux_start "$work" "bash $QZV_SOURCE/scripts/run; echo \"rc=\$?\""
  tmux_wait_for 'GRAPHICS    - if you can display graphics|^rc=' 30
  ! tmux_screen | grep -q '^rc=' || { tmux_screen >&2; fail "scripts/run ended before the start screen"; }
}

# press KEY REGEX [SECONDS]: one key (a tmux key name), then the screen
# that must follow it.
press() { tmux_keys "$1"; tmux_wait_for "$2" "${3:-10}"; }

# to_page1 MODE_KEY REGEX: from the start screen to browse page 1, then the
# mode's key and the screen it leads to.
to_page1() {
  press 2 'INDEX of CONTENTS'
  press I 'HOW TO USE THIS PROGRAM'
  press x '│Q│UIT  │T│O NEXT SCREEN'
  press "$1" "$2"
}

# quit_demo: Q, and scripts/run must end with status 0.
quit_demo() { press Q '^rc=' 30; tmux_screen | grep -q '^rc=0$' || fail "scripts/run: $(tmux_screen | grep '^rc=')"; }

# The kit directory holds exactly what the build put there.
expect_kit_unchanged() {
  local now
  now=$(ls -A "$kit")
  [ "$now" = "$kit_files_before" ] || fail "$1: the kit directory now holds: $(echo $now)"
}

# member_lines MEMBER: the member's lines as UTF-8, without CR or trailing blanks.
member_lines() { unzip -p "$kit/prod.zip" "$1" | iconv -f CP437 -t UTF-8 | sed -e 's/\r$//' -e 's/[[:space:]]*$//'; }
