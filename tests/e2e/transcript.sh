# A whole journey with piped keys: transcript frames against the golden
# pictures, command lines in order, exit status 0, and the keys after the
# browser's last one left for the command line that reads them.
source "$(dirname "$0")/common.bash"
make_recorder
cd "$work"
# Start: 2 main menu, i how-to, space browse 1, t page 2, r READ page 2,
# a release (summer1), b back to page 2, c copy mode, 2 drive C, d copies
# summer2, and the keys end on the drive screen.
printf '2i trabc2d' | COMSPEC="$work/interp" "$QZV_BIN" > out.txt || fail "exit status $?"
split_frames out.txt
want=(start-screen main-menu how-to-screen browse-page-1 browse-page-2 action-page-2 action-page-2
      browse-page-2 drive-screen copy-page drive-screen)
for i in "${!want[@]}"; do
  n=$((i + 1)) name=${want[$i]}
  [ -f "frame.$n" ] || fail "no frame $n"
  # A command's output follows the frame before it, in its place in time.
  sed -i '/^ran: /d' "frame.$n"
  [ "$(wc -l < "frame.$n")" -eq 25 ] || fail "frame $n has not 25 rows"
  [ "$name" = copy-page ] && continue
  cmp -s "frame.$n" "$golden/$name.txt" || { diff "frame.$n" "$golden/$name.txt" >&2; fail "frame $n is not $name"; }
done
[ ! -f frame.12 ] || fail "a frame too many"
sed -n 2p frame.10 | grep -qx ' *SELECT ITEM TO BE COPIED TO C' || fail "COPY header"
# The command's output sits between the frames, in its place in time.
grep -qx 'ran: pkunzip prod -cm summer1' out.txt || fail "command output missing"
printf '%s\n' 'pkunzip prod -cm summer1' > want-lines
printf '%s\n' 'pkunzip prod summer2' 'COPY summer2 C:' 'DEL summer2' >> want-lines
# The drive screen after the copy: end of input there, screen left standing.
cmp -s want-lines lines || { diff want-lines lines >&2; fail "command lines"; }

# A command line reading standard input gets exactly the bytes after the
# browser's last key.
cat > "$work/reader" <<SH
#!/bin/sh
[ "\$2" = "pkunzip show" ] && dd bs=1 count=3 of="$work/took" status=none
exit 0
SH
chmod +x "$work/reader"
printf '1XYZq' | COMSPEC="$work/reader" "$QZV_BIN" > out2.txt || fail "exit status"
[ "$(cat "$work/took")" = "XYZ" ] || fail "the command got '$(cat "$work/took")'"
# Three lines ran; the first took XYZ, the main menu then took q.
grep -c $'^\f$' out2.txt | grep -qx 2 || fail "expected the start screen and the main menu"

# No frame after Q, and end of input ends with 0 without clearing.
printf 'q' | "$QZV_BIN" > out3.txt || fail "status after q"
[ "$(grep -c $'^\f$' out3.txt)" -eq 1 ] || fail "a frame after Q"
"$QZV_BIN" < /dev/null > out4.txt || fail "status at end of input"
[ "$(grep -c $'^\f$' out4.txt)" -eq 1 ] || fail "one frame at end of input"
"$QZV_BIN" <&- > out5.txt || fail "status with no standard input"
echo ok
