# The PDF printer's filter (qzvtext) lays each text out as it stands:
# pdftotext -layout reads back every line in its place, blank lines and
# runs of them kept, a form feed a new page, a line too wide for the paper
# continued below, tabs and the special characters right. The releases of
# the table cover blank runs, the longest lines, pages that run over and
# ½ ¼ ° é; layouts.txt covers form feeds (alone, mid-line, doubled, last),
# groff's own control characters and tabs.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
filter=$QZV_LIBEXEC/qzvtext
lines=$QZV_TESTLIB/pdf-lines.py
here=$(dirname "$0")

# case, and where its text comes from: a member of the kit or a file here
cases=(
  "summer2 member"      # blank lines between every paragraph
  "summer4 member"      # ½ ¼ ° in the body, over a page break
  "spring5 member"      # 74 columns, two pages
  "pro12 member"        # the widest line of the kit
  "fall5 member"        # é
  "layouts.txt file"
)
for row in "${cases[@]}"; do
  read -r name from <<<"$row"
  if [ "$from" = member ]; then
    unzip -p "$QZV_DEMO/kit/prod.zip" "$name" | iconv -f CP437 -t UTF-8 >"$work/$name.txt"
  else
    cp "$here/$name" "$work/$name.txt"
  fi
  "$filter" 1 user "$name" 1 "" "$work/$name.txt" >"$work/$name.pdf" 2>"$work/$name.err" ||
    fail "$name: the filter failed: $(cat "$work/$name.err")"
  [ "$(head -c 5 "$work/$name.pdf")" = "%PDF-" ] || fail "$name: no PDF: $(cat "$work/$name.err")"
  python3 "$lines" "$work/$name.pdf" <"$work/$name.txt" || fail "$name: the PDF is not laid out as the text"
done

# The comparison sees a lost blank line (the fault it is here for).
grep -q '^.$' "$work/summer2.txt" || fail "summer2 has no blank line to check with"
tr -d '\r' <"$work/summer2.txt" | sed '/^$/d' >"$work/packed.txt"
if python3 "$lines" "$work/summer2.pdf" <"$work/packed.txt" 2>/dev/null; then
  fail "summer2 without its blank lines passes for its PDF"
fi
echo ok
