# Shared by the end-to-end scripts: a temporary folder, a recording interpreter.
set -euo pipefail
: "${QZV_BIN:?}" "${QZV_SOURCE:?}"
work=$(mktemp -d /tmp/qzv-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
golden=$QZV_SOURCE/tests/golden

fail() { echo "FAIL: $*" >&2; exit 1; }

# An interpreter that appends its command line to $work/lines and prints it.
make_recorder() {
  cat > "$work/interp" <<SH
#!/bin/sh
printf '%s\n' "\$2" >> "$work/lines"
echo "ran: \$2"
SH
  chmod +x "$work/interp"
  : > "$work/lines"
}

# The frames of a transcript file, split into $work/frame.N (1-based).
split_frames() {
  awk -v dir="$work" '/^\f$/ { n++; next } { print > (dir "/frame." n) }' "$1"
}
