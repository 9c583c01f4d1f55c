# The copy sequence through the real chain (piped keys, doscmd, pkunzip, a
# kit folder of the test's own): when the extraction fails, its COPY and DEL
# do not run, so a file of the user's beside the archive that bears the
# release's name (exactly, or in another case) is neither copied to the
# drive nor deleted, and the screen goes on as after a success. A successful
# extraction still runs all three lines: the release on the drive, the
# extracted file gone from the kit.
source "$(dirname "$0")/common.bash"

# COPY, drive B:, prod1 (A), back to page 1, quit.
keys='2i c1abq'
member=prod1
mkdir -p "$work/src"

# archive KIND: the kit's prod.zip for the case (none for "missing").
archive() {
  rm -f "$work/kit/prod.zip" "$work/src"/*
  case $1 in
    whole) cp "$QZV_DEMO/kit/prod.zip" "$work/kit/" ;;
    no-member)
      printf 'another release\r\n' > "$work/src/prod2"
      (cd "$work/src" && zip -q "$work/kit/prod.zip" prod2) ;;
    damaged)
      # Stored, so that one byte changed in the data fails its CRC.
      printf 'the release as the kit has it\r\n' > "$work/src/$member"
      (cd "$work/src" && zip -q -0 "$work/kit/prod.zip" "$member")
      local at
      at=$(LC_ALL=C grep -obUa 'as the kit' "$work/kit/prod.zip" | head -n 1 | cut -d: -f1)
      printf 'X' | dd of="$work/kit/prod.zip" bs=1 seek="$at" conv=notrunc status=none ;;
    missing) ;;
  esac
}

# run: qzv in the kit with the keys from a pipe and the real interpreter;
# the transcript split into frames.
run() {
  local status
  set +e
  (cd "$work/kit" && timeout 60 env -u COMSPEC DOSDRIVE_B="$work/b" DOSDRIVE_C="$work/c" \
     LC_ALL=C.UTF-8 "$QZV_BIN" < <(printf '%s' "$keys") 2>&1) > "$work/out"
  status=$?
  set -e
  [ "$status" = 0 ] || { cat "$work/out" >&2; fail "exit status $status"; }
  split_frames "$work/out"
}

# The frames of a copy: 6 the drive screen (its three lines after it), then
# as after a success the drive screen again and page 1.
expect_screens() { frame_is 7 drive-screen; frame_is 8 browse-page-1; [ ! -f "$work/frame.9" ] || fail "a frame after frame 8"; }

# Each row: the archive, the user's file beside it, the message of the failure.
cases=(
  "no-member prod1 member prod1 not found"
  "no-member PROD1 member prod1 not found"
  "damaged prod1 member prod1 is damaged"
  "damaged PROD1 member prod1 is damaged"
  "missing prod1 archive not found"
  "missing PROD1 archive not found"
)
for row in "${cases[@]}"; do
  read -r kind mine message <<<"$row"
  case_name="$kind, the user's $mine"
  rm -rf "$work/kit" "$work/b" "$work/c"
  mkdir -p "$work/kit" "$work/b" "$work/c"
  archive "$kind"
  printf 'my own file, not the release\n' > "$work/kit/$mine"
  kit_before=$(snapshot "$work/kit")
  run
  grep -qF -- "$message" "$work/after.6" || { cat "$work/after.6" >&2; fail "no '$message'"; }
  ! grep -qE 'file\(s\) copied|File not found' "$work/after.6" || { cat "$work/after.6" >&2; fail "COPY or DEL ran"; }
  [ "$(snapshot "$work/kit")" = "$kit_before" ] || { snapshot "$work/kit" >&2; fail "the kit changed"; }
  [ -z "$(ls -A "$work/b")" ] || fail "drive B holds: $(ls -A "$work/b")"
  expect_screens
done

case_name="success"
rm -rf "$work/kit" "$work/b" "$work/c"
mkdir -p "$work/kit" "$work/b" "$work/c"
archive whole
kit_before=$(snapshot "$work/kit")
run
grep -qF '1 file(s) copied' "$work/after.6" || { cat "$work/after.6" >&2; fail "COPY did not run"; }
cmp -s "$work/b/$member" <(unzip -p "$work/kit/prod.zip" "$member") || fail "drive B does not hold the release"
[ "$(snapshot "$work/kit")" = "$kit_before" ] || { snapshot "$work/kit" >&2; fail "the extracted file is still in the kit"; }
expect_screens
echo ok
