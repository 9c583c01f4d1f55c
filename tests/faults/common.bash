# Shared by the fault scripts: a temporary folder every user can enter, a
# private copy of the demo kit with two drives, and transcript helpers.
set -euo pipefail
: "${QZV_BIN:?}" "${QZV_LIBEXEC:?}" "${QZV_DEMO:?}" "${QZV_SOURCE:?}"
work=$(mktemp -d /tmp/qzv-faults-XXXXXX)
chmod 755 "$work"
cleanup() { chmod -R u+w "$work" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
golden=$QZV_SOURCE/tests/golden

fail() { echo "FAIL${case_name:+ ($case_name)}: $*" >&2; exit 1; }

# A command prefix: as an unprivileged user where we are root (root ignores
# permissions), else nothing. That user runs qzv from where it can reach it
# (a copy when the build lies in a folder only root may enter).
as_user=()
user_qzv=$QZV_BIN
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  source "$QZV_SOURCE/tests/lib/stage.sh"
  build_tree=$(dirname -- "$(dirname -- "$QZV_BIN")")
  user_tree=$(stage_for_user nobody "$build_tree")
  user_qzv=$user_tree/bin/qzv
  trap 'cleanup; stage_remove "$user_tree" "$build_tree"' EXIT
fi

# fresh_kit: $work/kit with the demo's archives, drives $work/b and $work/c,
# and the user's own files on drive B.
fresh_kit() {
  # A case before may have left them read-only (without root, rm needs this).
  chmod -R u+w "$work/kit" "$work/b" "$work/c" 2>/dev/null || true
  rm -rf "$work/kit" "$work/b" "$work/c"
  mkdir -p "$work/kit" "$work/b" "$work/c"
  cp "$QZV_DEMO/kit/prod.zip" "$QZV_DEMO/kit/show.zip" "$work/kit/"
  printf 'my own notes\n' > "$work/b/NOTES.TXT"
  printf 'an older copy of the release\n' > "$work/b/prod1"
  chmod -R a+rwX "$work/kit" "$work/b" "$work/c"
}

# snapshot DIR: every file's name, size and checksum, hidden ones included.
snapshot() { (cd "$1" && find . -type f -exec md5sum {} + | sort); }

# The frames of transcript $1 as $work/frame.N (25 rows each, 1-based) and
# what the command lines wrote after frame N as $work/after.N.
split_frames() {
  rm -f "$work"/frame.* "$work"/after.*
  awk -v dir="$work" '
    /^\f$/ { n++; k = 0; printf "" > (dir "/after." n); next }
    { k++; print > (dir "/" (k <= 25 ? "frame." : "after.") n) }' "$1"
}

# frame_is N NAME: frame N is golden screen NAME.
frame_is() {
  [ -f "$work/frame.$1" ] || fail "no frame $1"
  cmp -s "$work/frame.$1" "$golden/$2.txt" || { diff "$work/frame.$1" "$golden/$2.txt" >&2; fail "frame $1 is not $2"; }
}
