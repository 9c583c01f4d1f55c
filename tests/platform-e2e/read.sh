# READ of a release longer than two screens, in the demo: the pager shows
# it a screenful at a time under its prompt, takes Space and an arrow key as
# page keys (the arrow's "[A" must not reach the browser, where A reads the
# first release again), and the READ page comes back after the last page.
source "$(dirname "$0")/demo.bash"

member=prod1 letter=A   # page 1, the release the arrow's last byte would pick
mapfile -t lines < <(member_lines "$member")
n=${#lines[@]}
[ "$n" -gt 48 ] || fail "$member has $n lines; pick a release longer than two screens"

# expect_page FIRST: rows 1 to 24 hold the lines FIRST to FIRST+23, row 25 the prompt.
expect_page() {
  local first=$1 screen expected
  screen=$(tmux_screen)
  expected=$(printf '%s\n' "${lines[@]:first-1:24}")
  [ "$(sed -n 1,24p <<<"$screen")" = "$expected" ] || {
    diff <(echo "$expected") <(sed -n 1,24p <<<"$screen") >&2; fail "page from line $first"; }
  grep -q '^-- More --' <<<"$(sed -n 25p <<<"$screen")" || fail "no prompt on row 25 of the page from line $first"
}

start_demo
to_page1 R 'SELECT ITEM TO BE READ'
press "$letter" '^-- More --'
expect_page 1
press Up '^-- More --'
expect_page 25
# Whatever the screen holds after two pages, the end of the document stands
# just above the pager's closing prompt.
[ "$n" -le 72 ] || fail "$member needs more than three pages; the keys below page through three"
press Space '^-- End of document --'
screen=$(tmux_screen)
end_row=$(grep -n '^-- End of document --' <<<"$screen" | cut -d: -f1)
[ "$(sed -n "$((end_row - 1))p" <<<"$screen")" = "${lines[n-1]}" ] || {
  echo "$screen" >&2; fail "the last line is not above the closing prompt"; }

press Up 'SELECT ITEM TO BE READ'
# Once the browser waits for a key with nothing unread, a stray byte of the
# arrow would have started another read.
qzv=$(pgrep -s "$(ps -o sid= -p "$(tmx display -p '#{pane_pid}')" | tr -d ' ')" -x qzv) || fail "no qzv in the pane"
wait_for_key_wait "$qzv" || fail "the browser is not waiting for a key"
screen=$(tmux_screen)
grep -q 'SELECT ITEM TO BE READ' <<<"$screen" && ! grep -q -- '-- More --' <<<"$screen" ||
  { echo "$screen" >&2; fail "the READ page did not stay after the arrow key"; }
grep -q '^          A- Kestra Introduces The Graphite Pro Series Casting Rods$' <<<"$screen" ||
  fail "not page 1 of READ mode"

quit_demo
expect_kit_unchanged READ
echo ok
