#!/usr/bin/env bash
# The manual pages render at 80 columns without a warning, every section
# Debian expects is there, and the whatis line can be read from each.
source "$(dirname "$0")/common.sh"
pages=(qzv qzv-demo qzv-web doscmd pkunzip slide)
for page in "${pages[@]}"; do
  src=$QZV_BUILD_DIR/man/$page.1
  [ -f "$src" ] || fail "no $src"
  MANWIDTH=80 man --warnings -l "$src" > "$work/$page.txt" 2> "$work/$page.err" || fail "man -l $page.1"
  [ ! -s "$work/$page.err" ] || { cat "$work/$page.err" >&2; fail "$page.1 renders with warnings"; }
  lexgrog "$src" > /dev/null || fail "lexgrog $page.1"
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    grep -qx "$section" "$work/$page.txt" || fail "$page.1 has no $section"
  done
  # No line of the rendered page runs past the 80 columns.
  [ "$(wc -L < "$work/$page.txt")" -le 80 ] || fail "$page.1 has lines wider than 80 columns"
  # The installed copy is the same page.
  cmp -s "$src" <(gzip -dc "$src.gz") || fail "$page.1.gz is not $page.1"
  grep -q '@QZV_VERSION@' "$src" && fail "$page.1 lacks its version"
done
# The tools' pages say where the tools live, from the package and from a
# source build, so that their examples can be typed.
for page in doscmd pkunzip slide; do
  for folder in /usr/libexec/qzv/ build/libexec/qzv/; do
    grep -qF "$folder" "$work/$page.txt" || fail "$page(1) does not say that it lives in $folder"
  done
done
# The environment qzv(1) documents.
for var in COMSPEC DOSDRIVE_A DOSDRIVE_Z PRINTER CUPS_SERVER LANG; do
  grep -q "$var" "$work/qzv.txt" || fail "qzv(1) does not document $var"
done
echo ok
