# Drive and kit faults through the real doscmd and pkunzip (piped keys, a
# transcript): a full drive (a small tmpfs; RLIMIT_FSIZE), a read-only drive,
# a read-only kit, no unzip, no lp, no prod.zip. Each command says what went
# wrong, nothing is half-written, the user's files are intact, and the
# browser goes on to its next screen and ends with 0.
source "$(dirname "$0")/common.bash"

# The keys: copy prod1 to B: (start, main menu, how-to, page 1, C, drive 1,
# A), back to page 1, quit; read it; print it; the logo show, then the copy.
copy_keys='2i c1abq'  read_keys='2i rabq'  print_keys='2i pabq'  logo_copy_keys='1i c1abq'

# run KEYS [PREFIX...]: qzv in the kit (COMSPEC unset: the real interpreter),
# PATH $run_path, run through PREFIX; transcript in $work/out, split.
run_path=/usr/bin:/bin
run() {
  local keys=$1 status; shift
  printf '%s' "$keys" > "$work/keys"
  set +e
  # (the same programs whoever runs them: the copy the unprivileged user can reach)
  (cd "$work/kit" && timeout 60 "$@" env -u COMSPEC DOSDRIVE_B="$work/b" DOSDRIVE_C="$work/c" \
     PATH="$run_path" LC_ALL=C.UTF-8 "$user_qzv" < "$work/keys" 2>&1) | cat > "$work/out"
  status=${PIPESTATUS[0]}
  set -e
  [ "$status" = 0 ] || { cat "$work/out" >&2; fail "exit status $status"; }
  split_frames "$work/out"
}

# expect_after N TEXT...: what the commands wrote after frame N holds each TEXT.
expect_after() {
  local n=$1 text; shift
  for text in "$@"; do
    grep -qF -- "$text" "$work/after.$n" || { cat "$work/after.$n" >&2; fail "no '$text' after frame $n"; }
  done
}

# no_copy_after N: the extraction failed, so neither COPY nor DEL ran after frame N.
no_copy_after() {
  ! grep -qF -- "File not found - prod1" "$work/after.$1" || { cat "$work/after.$1" >&2; fail "COPY or DEL ran after frame $1"; }
}

# The kit and drive B as they were, and no frame after the last expected one.
expect_intact() {
  [ "$(snapshot "$work/kit")" = "$kit_before" ] || { snapshot "$work/kit" >&2; fail "the kit changed"; }
  [ "$(snapshot "$work/b")" = "$b_before" ] || { snapshot "$work/b" >&2; fail "drive B changed"; }
  [ ! -f "$work/frame.$(($1 + 1))" ] || fail "a frame after frame $1"
}

begin() {
  case_name=$1
  fresh_kit
  kit_before=$(snapshot "$work/kit") b_before=$(snapshot "$work/b")
}

# The copy frames: 6 the COPY page, its three lines, 7 the drive screen again,
# 8 page 1.
expect_copy_went_on() { frame_is 7 drive-screen; frame_is 8 browse-page-1; expect_intact 8; }

begin "read-only drive"
chmod 555 "$work/b"
run "$copy_keys" "${as_user[@]}"
expect_after 6 "Access denied - prod1" "0 file(s) copied"
expect_copy_went_on

begin "read-only kit"
chmod 555 "$work/kit"
run "$logo_copy_keys" "${as_user[@]}"
expect_after 1 "pkunzip: " "File not found"   # the logo show: nothing extracted, nothing shown
frame_is 2 main-menu
expect_after 6 "cannot create a file here"
no_copy_after 6
expect_copy_went_on

begin "file size limit"
# Any file over 1 KiB: the extraction fails, so COPY and DEL do not run.
run "$copy_keys" prlimit --fsize=1024 --
expect_after 6 "pkunzip: "
no_copy_after 6
expect_copy_went_on

begin "no unzip"
run_path=/nonexistent
run "$read_keys"
expect_after 5 "unzip is not installed"
frame_is 6 action-page-1
frame_is 7 browse-page-1
expect_intact 7
run "$copy_keys"
expect_after 6 "unzip is not installed"
no_copy_after 6
expect_copy_went_on
run_path=/usr/bin:/bin

begin "no lp"
mkdir -p "$work/tools" && ln -sf /usr/bin/unzip "$work/tools/unzip"
run_path=$work/tools
run "$print_keys"
expect_after 5 "no lp"
sed -n 2p "$work/frame.6" | grep -qx ' *SELECT ITEM TO BE PRINTED' || fail "not the PRINT page again"
frame_is 7 browse-page-1
expect_intact 7
run_path=/usr/bin:/bin

begin "no prod.zip"
rm "$work/kit/prod.zip"
kit_before=$(snapshot "$work/kit")
run "$read_keys"
expect_after 5 "archive not found"
frame_is 6 action-page-1
run "$copy_keys"
expect_after 6 "archive not found"
no_copy_after 6
expect_copy_went_on

# A full drive: a tmpfs of its own, in a mount namespace of the test's own
# (as root, or through a user namespace); filled up, then the copy.
case_name="full drive"
fresh_kit
cat > "$work/full.sh" <<SH
set -eu
mount -t tmpfs -o size=16k,mode=0777 qzvtest "$work/b"
printf 'my own notes\n' > "$work/b/NOTES.TXT"
printf 'an older copy of the release\n' > "$work/b/prod1"
head -c 1048576 /dev/zero > "$work/b/FILLER" 2>/dev/null || true
(cd "$work/b" && find . -type f -exec md5sum {} + | sort) > "$work/b-before"
cd "$work/kit"
printf '%s' '$copy_keys' | env -u COMSPEC DOSDRIVE_B="$work/b" DOSDRIVE_C="$work/c" PATH=/usr/bin:/bin \
  LC_ALL=C.UTF-8 "$QZV_BIN" > "$work/out" 2>&1
(cd "$work/b" && find . -type f -exec md5sum {} + | sort) > "$work/b-after"
SH
ns=(unshare -m --propagation private)
[ "$(id -u)" = 0 ] || ns=(unshare -r -m --propagation private)
if "${ns[@]}" true 2>/dev/null; then
  kit_before=$(snapshot "$work/kit")
  timeout 60 "${ns[@]}" bash "$work/full.sh" || fail "the run in its own mount namespace failed"
  split_frames "$work/out"
  expect_after 6 "Insufficient disk space" "0 file(s) copied"
  cmp -s "$work/b-before" "$work/b-after" || { diff "$work/b-before" "$work/b-after" >&2; fail "drive B changed"; }
  frame_is 7 drive-screen
  [ "$(snapshot "$work/kit")" = "$kit_before" ] || fail "the kit changed"
else
  echo "skipped: no mount namespace for a small tmpfs here"
fi
echo ok
