#!/usr/bin/env bash
# slide in a real sixel terminal: xterm -ti vt340 under Xvfb shows each of
# the kit's logo pictures in pixels, as a screenshot of its window compared
# with the picture scaled to the same size tells; the same picture drawn in
# characters is not that close. After the show the screen holds none of it.
# Usage: xterm.sh KIT_PICTURES_DIR
set -euo pipefail
kitpics=$1
slide=$QZV_LIBEXEC/slide
work=$(mktemp -d)
xvfb_pid= xterm_pid=
cleanup() {
  set +e
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null && wait "$xterm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  cat "$work/xterm.log" >&2 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    echo "Xvfb on ${DISPLAY:-no display}: $(kill -0 "$xvfb_pid" 2>/dev/null && echo running || echo ended)" >&2
    cat "$work/xvfb.log" >&2 2>/dev/null || true
  fi
  exit 1
}
for tool in Xvfb xterm xwd xwininfo convert compare; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

# wait_for SECONDS COMMAND...: until COMMAND succeeds, or fails the test.
wait_for() {
  local limit=$1 i; shift
  for ((i = 0; i < limit * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# An X server of the test's own: it picks a free display and says which.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -1 "$work/display")

# The pictures one at a time, each as a set of its own, in pixels unless
# the step's file says otherwise; the shell in the terminal waits for a
# go file before each show and writes the show's pid for the test.
for i in 1 2 3 4; do cp "$kitpics/kstlogo$i.tif" "$work/pic$i.tif"; done
cat >"$work/inner.sh" <<'SH'
cd "$1"
slide=$2
for step in 1 2 3 4 5; do
  until [ -e "go$step" ]; do sleep 0.05; done
  pic=$(cat "go$step")
  mode=$(cat "mode$step" 2>/dev/null || true)
  sh -c 'echo $$ > pid; exec "$@"' sh env SLIDE_SECONDS=600 ${mode:+SLIDE_GRAPHICS=$mode} "$slide" "pic$pic" || true
  echo ended >"ended$step"
done
# The window stays until the test ends it.
until [ -e quit ]; do sleep 0.05; done
SH
xterm -ti vt340 -geometry 80x25 -title qzvslide -e env LC_ALL=C.UTF-8 bash --norc "$work/inner.sh" "$work" "$slide" \
  >"$work/xterm.log" 2>&1 &
xterm_pid=$!
window() { xwininfo -name qzvslide 2>/dev/null | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p'; }
has_window() { [ -n "$(window)" ]; }
wait_for 20 has_window || fail "no xterm window"
win=$(window)

# shot NAME: the window's picture, trimmed of its 1-pixel frame, then of
# the terminal's background.
shot() { xwd -silent -id "$win" | convert xwd:- -trim +repage -trim +repage "$work/$1.png"; }
# distance NAME PIC: how far screenshot NAME is from picture PIC scaled to
# its size: the root mean square of their differences, 0 (the same) to 1.
distance() {
  local size
  size=$(identify -format '%wx%h' "$work/$1.png")
  convert "$work/pic$2.tif" -resize "$size!" "$work/want.png"
  { compare -metric RMSE "$work/$1.png" "$work/want.png" null: 2>&1 || true; } | sed -n 's/.*(\(.*\))$/\1/p'
}
# shape NAME: the screenshot's width over its height.
shape() { identify -format '%[fx:w/h]' "$work/$1.png"; }
# like_picture NAME PIC: a fresh screenshot is picture PIC itself: at the
# PC's proportions (4:3, within 2%) and within 0.045 of it. Seen: pixels
# 0.031 to 0.036 from the pictures (the scaling, the terminal's palette);
# characters 0.057 to 0.062, stretched to the whole 80x25 (1.48).
like_picture() {
  shot "$1"
  awk -v d="$(distance "$1" "$2")" -v s="$(shape "$1")" \
    'BEGIN { exit !(d != "" && d < 0.045 && s > 4 / 3 * 0.98 && s < 4 / 3 * 1.02) }'
}
# no_picture: not a pixel of the logo's EGA blue in a fresh screenshot.
no_picture() {
  xwd -silent -id "$win" | convert xwd:- -fuzz 10% -fill black +opaque '#0000aa' -fill white -opaque '#0000aa' \
    -format '%[fx:mean]' info: | awk '{ exit !($1 == 0) }'
}
# drawn NAME: a fresh screenshot holds a picture over most of the window,
# the same as the one before it (the terminal has drawn all it was sent).
drawn() {
  [ -e "$work/$1.png" ] && mv "$work/$1.png" "$work/$1-before.png"
  shot "$1"
  [ -e "$work/$1-before.png" ] && cmp -s "$work/$1.png" "$work/$1-before.png" &&
    [ "$(identify -format '%w' "$work/$1.png")" -ge 400 ]
}

# run STEP PIC [MODE]: starts a show of picture PIC.
run() {
  [ -n "${3:-}" ] && echo "$3" >"$work/mode$1"
  rm -f "$work/pid"
  echo "$2" >"$work/go$1"
  wait_for 20 test -s "$work/pid" || fail "step $1: the show did not start"
}
# stop STEP: ends the show by SIGTERM and waits until the terminal has none of it.
stop() {
  kill -TERM "$(cat "$work/pid")"
  wait_for 20 test -e "$work/ended$1" || fail "step $1: the show did not end"
  wait_for 20 no_picture || fail "step $1: the picture is still on the screen"
}

# Pixels: each picture as it is.
for i in 1 2 3 4; do
  run "$i" "$i"
  wait_for 30 like_picture "pixels$i" "$i" ||
    fail "picture $i in pixels: $(distance "pixels$i" "$i") from the picture, shape $(shape "pixels$i")"
  stop "$i"
done

# Characters: the fullest picture, in the same terminal, is not the picture.
run 5 4 symbols
wait_for 30 drawn chars || fail "no character picture"
like_picture chars 4 && fail "characters pass for the picture: the measure tells nothing"
stop 5
echo "PASS (characters: $(distance chars 4) from the picture, shape $(shape chars))"
