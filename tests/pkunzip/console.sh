# -c and -cm through pipes: code page 437 as UTF-8 (whatever the locale: a
# pipe or a file always gets UTF-8), control bytes as glyphs, Ctrl-Z ends the text, and the pager's stops of
# 24 lines taking exactly one byte of standard input each.
source "$(dirname "$0")/common.bash"
cd "$T"
# Box lines, an accent, an escape sequence that would retitle a terminal,
# a bell, a tab, and text after Ctrl-Z that must not appear.
printf '\xc9\xcd\xbb caf\x82\r\n\x1b]0;owned\x07\tx\r\nend\x1ahidden\r\n' > doc
cp437_doc 50 > long
{ printf '%0200d\r\n' 0; cp437_doc 30; } > wide
cp437_doc 3 > short
zip -q docs.zip doc long wide short

expect_eq "-c as UTF-8" "$(printf '╔═╗ café\n←]0;owned•      x\nend')" "$("$PK" docs -c doc)"
expect_eq "-c under LC_ALL=C" "$(printf '╔═╗ café\n←]0;owned•      x\nend')" "$(LC_ALL=C "$PK" docs -c doc)"

more='-- More --  (Space: next page, Esc or Q: stop)'
end='-- End of document --  (press any key)'
lines() { local i; for ((i = $1; i <= $2; i++)); do echo "line $i ─═│ café"; done; }

# Space, then Q: two pages, then the stop; the bytes behind Q are left.
out=$(printf ' Qrest' | { "$PK" docs -cm long; echo "status $?"; cat; })
expect_eq "two pages then Q" "$(lines 1 24; echo "$more"; lines 25 48; echo "$more"; echo "status 0"; printf rest)" "$out"

# Every page waits, the last too; a lone Esc stops as Q does.
out=$(printf '\x1bxy' | { "$PK" docs -cm long; cat; })
expect_eq "Esc stops" "$(lines 1 24; echo "$more"; printf xy)" "$out"
out=$(printf 'abcd' | { "$PK" docs -cm long; cat; })
expect_eq "one key per page, the last included" "$(lines 1 24; echo "$more"; lines 25 48; echo "$more"; lines 49 50; echo "$end"; printf d)" "$out"
out=$(printf 'xy' | { "$PK" docs -cm short; cat; })
expect_eq "a short document waits once" "$(lines 1 3; echo "$end"; printf y)" "$out"

# At the end of the keys the rest comes without stops.
out=$("$PK" docs -cm long </dev/null)
expect_eq "no keys" "$(lines 1 24; echo "$more"; lines 25 50)" "$out"

# A line of 200 characters fills three rows of 80 on the first page.
out=$(printf 'q' | "$PK" docs -cm wide)
zeros=$(printf '%0200d' 0)
expect_eq "wrapped rows count" "$(printf '%s\n%s\n%s\n' "${zeros:0:80}" "${zeros:80:80}" "${zeros:160}"; lines 1 21; echo "$more")" "$out"
echo ok
