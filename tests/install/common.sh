# Shared by the shipping tests: a temporary folder, and one session of an
# installed qzv with piped keys on a copy of an installed kit.
set -euo pipefail
: "${QZV_BUILD_DIR:?}"
work=$(mktemp -d "${TMPDIR:-/tmp}/qzv-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Nothing from the caller's environment may point qzv at the build tree.
unset COMSPEC DOSDRIVE_A DOSDRIVE_B DOSDRIVE_C UNZIP UNZIPOPT
export PATH=/usr/bin:/bin LC_ALL=C.UTF-8

# check_sessions PREFIX: the installed qzv of PREFIX, run from a folder that
# holds a copy of PREFIX's kit, READs prod1 and COPYs it to drive B through
# the installed interpreter; started where there is no kit, it still shows
# its screens and the commands say what is missing.
check_sessions() {
  local prefix=$1 run=$work/run
  rm -rf "$run"
  mkdir -p "$run/kit" "$run/drive-b" "$run/empty"
  cp "$prefix/share/qzv/kit/prod.zip" "$prefix/share/qzv/kit/show.zip" "$run/kit/"
  local headline
  headline=$(unzip -p "$run/kit/prod.zip" prod1 | head -n 1 | tr -d '\r')
  [ -n "$headline" ] || fail "no prod1 in the installed kit"

  # READ: main menu, how-to, page 1, READ mode, A; the keys end in the
  # pager, which then shows the rest of the document without stops.
  (cd "$run/kit" && printf '2i ra' | "$prefix/bin/qzv" > "$run/read.txt" 2> "$run/read.err") ||
    fail "READ session: exit status $?"
  grep -qxF "$headline" "$run/read.txt" || fail "READ output lacks the release's first line: $headline"
  grep -qx 'FOR IMMEDIATE RELEASE' "$run/read.txt" || fail "READ output lacks the release text"

  # COPY: page 1, C, drive 1 (B:), A; the kit folder keeps no extracted file.
  (cd "$run/kit" && printf '2i c1a' | DOSDRIVE_B="$run/drive-b" "$prefix/bin/qzv" > "$run/copy.txt") ||
    fail "COPY session: exit status $?"
  [ -f "$run/drive-b/prod1" ] || { cat "$run/copy.txt" >&2; fail "COPY left no prod1 on drive B"; }
  cmp -s "$run/drive-b/prod1" <(unzip -p "$run/kit/prod.zip" prod1) || fail "the copy on drive B differs from the member"
  grep -q '1 file(s) copied' "$run/copy.txt" || fail "COPY did not report the copy"
  [ ! -e "$run/kit/prod1" ] || fail "DEL left the extracted prod1 in the kit folder"

  # No kit: every screen still comes, the extractor names the missing archive.
  (cd "$run/empty" && printf '2i ra' | "$prefix/bin/qzv" > "$run/none.txt" 2> "$run/none.err") ||
    fail "session without a kit: exit status $?"
  [ "$(grep -c $'^\f$' "$run/none.txt")" -eq 6 ] || fail "without a kit: not the six screens of the session"
  grep -q 'archive not found' "$run/none.err" || fail "without a kit: no word of the missing archive"
}
