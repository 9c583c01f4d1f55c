#!/usr/bin/env bash
# slide on a terminal, in tmux: the pictures of a set one after another in
# name order, keys advancing, Esc ending the show, no keys taken from a pipe,
# and the terminal as it was after every way out, signals included; the
# logo's name legible in every locale.
# Usage: screen.sh CASE TESTPIC READNAME KIT_PICTURES_DIR
set -euo pipefail
case_name=$1 testpic=$2 readname=$3 kitpics=$4
slide=$QZV_LIBEXEC/slide
work=$(mktemp -d)
# shellcheck source=/dev/null
source "$QZV_TESTLIB/tmux.sh"
trap 'tmux_stop; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; tmux_screen >&2 || true; exit 1; }

# Four pictures, one colour each, as colour sequences of a direct-colour
# terminal show them.
"$testpic" "$work/shot1.tif" 255 0 0
"$testpic" "$work/shot2.tif" 0 255 0
"$testpic" "$work/shot3.tif" 0 0 255
"$testpic" "$work/shot4.tif" 255 255 0
colour_of() {
  case $1 in
    1) echo '[34]8;2;255;0;0m' ;; 2) echo '[34]8;2;0;255;0m' ;;
    3) echo '[34]8;2;0;0;255m' ;; 4) echo '[34]8;2;255;255;0m' ;;
  esac
}

# showing N: waits until picture N fills the screen (and no other picture).
showing() {
  local want other i
  want=$(colour_of "$1")
  for ((i = 0; i < 200; i++)); do
    if tmx capture-pane -e -p | grep -qE -- "$want"; then
      for other in 1 2 3 4; do
        [ "$other" = "$1" ] && continue
        tmx capture-pane -e -p | grep -qE -- "$(colour_of "$other")" && fail "picture $other with $1"
      done
      return 0
    fi
    sleep 0.05
  done
  fail "picture $1 never shown"
}

pane() { tmx display -p "#{$1}"; }

# restored: the terminal as before the show: modes, main screen, cursor.
restored() {
  tmux_wait_for '^done' 5
  cmp -s "$work/before" "$work/after" || fail "stty before $(cat "$work/before"), after $(cat "$work/after")"
  [ "$(pane alternate_on)" = 0 ] || fail "alternate screen left on"
  [ "$(pane cursor_flag)" = 1 ] || fail "cursor left hidden"
}

# start_show ENV: types a show line between two stty snapshots.
start_show() {
  tmux_type "clear; stty -g >before; $1 $slide shot; echo \"rc=\$?\"; stty -g >after; echo done"
  tmux_keys Enter
}

tmux_start "$work"
case $case_name in
  order_and_escape)
    start_show SLIDE_SECONDS=60
    showing 1
    [ "$(pane alternate_on)" = 1 ] || fail "not on the alternate screen"
    [ "$(pane cursor_flag)" = 0 ] || fail "cursor shown over the picture"
    tmux_keys Up          # an arrow is one key: its "[A" must not advance twice
    showing 2
    tmux_keys x
    showing 3
    tmux_keys Escape      # ends at once: the fourth picture's 60 s never start
    tmux_wait_for '^rc=0$' 3
    restored
    ;;
  keys_from_pipe)
    # Standard input a pipe: no key is read, each picture stays its time,
    # and what the pipe holds is left for the next reader.
    tmux_type "clear; stty -g >before; printf abc | { SLIDE_SECONDS=0.2 $slide shot; echo \"rc=\$? left=\$(cat)\"; }; stty -g >after; echo done"
    tmux_keys Enter
    tmux_wait_for '^rc=0 left=abc$' 10
    restored
    # Standard output a pipe: one line per picture, no waiting, the
    # terminal untouched.
    tmux_type "clear; stty -g >before; SLIDE_SECONDS=60 $slide shot | cat; stty -g >after; echo done"
    tmux_keys Enter
    tmux_wait_for '^slide: shot4.tif \(64x35\)$' 3
    restored
    ;;
  signals)
    # Each signal ends the show with the terminal restored, and slide dies
    # by it (the shell sees 128 + its number). The line runs in a shell that
    # is not interactive: an interactive one drops the rest of a line whose
    # command died by SIGINT.
    for pair in TERM:143 HUP:129 INT:130 QUIT:131; do
      sig=${pair%%:*} status=${pair##*:}
      tmux_type "clear; bash --norc -c 'stty -g >before; SLIDE_SECONDS=60 $slide shot; echo \"rc=\$?\"; stty -g >after; echo done'"
      tmux_keys Enter
      showing 1
      inner=$(pgrep -P "$(pane pane_pid)" -x bash) || fail "no shell for the show"
      pid=$(pgrep -P "$inner" -x slide) || fail "no slide process under the shell"
      kill -s "$sig" "$pid"
      tmux_wait_for "^rc=$status\$" 5
      restored
    done
    ;;
  name_in_every_locale)
    # The kit's third and fourth logo pictures (the name's first line, then
    # the whole name) in a UTF-8 locale (block characters) and in one
    # without (spaces on colours, nothing but ASCII).
    cp "$kitpics/kstlogo3.tif" "$work/name3.tif"
    cp "$kitpics/kstlogo4.tif" "$work/name4.tif"
    for locale in C C.UTF-8; do
      tmux_type "clear; LC_ALL=$locale SLIDE_SECONDS=60 $slide name; echo \"rc=\$?\""
      tmux_keys Enter
      # Blank cells where a line is still to come.
      for want in "$(printf 'KESTRA\n%7s\n%8s' '' '')" $'KESTRA\nFISHING\nPRODUCTS'; do
        got=
        for ((i = 0; i < 100; i++)); do
          tmx capture-pane -e -p >"$work/screen"
          got=$("$readname" <"$work/screen")
          [ "$got" = "$want" ] && break
          sleep 0.1
        done
        [ "$got" = "$want" ] || fail "$locale: the name reads [$got], not [$want]"
        if [ "$locale" = C ] && LC_ALL=C grep -q $'[\x80-\xff]' "$work/screen"; then
          fail "bytes beyond ASCII in the C locale"
        fi
        tmux_keys Space
      done
      tmux_wait_for '^rc=0$' 5
    done
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo PASS
