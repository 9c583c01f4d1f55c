# Extraction into the current folder: archive and member names without
# regard to case, replacing what is there, the legacy methods, the options
# unzip would take from the environment, and keys on standard input untouched.
source "$(dirname "$0")/common.bash"
mkdir "$T/kit" && cd "$T/kit"
cp437_doc 3 > spring1
cp437_doc 5 > helpfile
zip -q PROD.ZIP spring1 helpfile
mv spring1 ../spring1.orig && mv helpfile ../helpfile.orig

# The copy sequence: the member arrives under its own name, nothing else does.
expect_status "extract one member" 0 "$PK" prod spring1
cmp spring1 ../spring1.orig || fail "spring1 differs from the member"
expect_eq "files after extracting one" "PROD.ZIP spring1" "$(ls -A | tr '\n' ' ' | sed 's/ $//')"

# A second copy replaces the first; the member name is matched without case.
echo stale > spring1
expect_status "extract over a file" 0 "$PK" Prod.zip SPRING1
cmp spring1 ../spring1.orig || fail "spring1 was not replaced"

# Options from the environment (-a would turn CR LF into LF, -1 would change
# the listing) must not reach unzip.
rm spring1
UNZIP=-a UNZIPOPT=-a ZIPINFO=-1 expect_status "extract all with UNZIP set" 0 "$PK" prod
cmp helpfile ../helpfile.orig && cmp spring1 ../spring1.orig || fail "extract all"

# Keys waiting on standard input stay there for the browser.
rm spring1
left=$(printf 'abc' | { "$PK" prod spring1 2>/dev/null; cat; })
expect_eq "bytes left on standard input" "abc" "$left"

# Over a file-size limit the write fails and is reported; no temporary stays.
# (The message goes through a pipe: the limit holds for files only.)
rm spring1
said=$(prlimit --fsize=16 -- "$PK" prod spring1 2>&1; echo "status $?")
expect_eq "over a file-size limit" "pkunzip: spring1: cannot write: File too large
status 1" "$said"
expect_eq "files after the size limit" "PROD.ZIP helpfile" "$(ls -A | tr '\n' ' ' | sed 's/ $//')"

# Legacy methods: Shrink and Implode come out whole, Reduce is named.
cd "$T" && mkdir legacy && cd legacy
cp "$FIXTURES"/legacy-zip/*.zip .
sum=7fa9e80fcfc8ef32d3e08d88b85730803da855affea2d1ec51f08a4b01f171e7
expect_status "shrink" 0 "$PK" shrink
expect_eq "shrunk member" "$sum" "$(sha256sum < FIRST.TXT | cut -d' ' -f1)"
rm FIRST.TXT
expect_status "implode" 0 "$PK" IMPLODE FIRST.TXT
expect_eq "imploded member" "$sum" "$(sha256sum < first.txt | cut -d' ' -f1)"
rm first.txt
expect_status "reduce" 1 "$PK" reduce
expect_eq "reduce message" "pkunzip: reduce.zip: member first.txt uses the Reduce method, which cannot be unpacked here" "$(cat "$T/err")"
expect_eq "nothing left by reduce" "implode.zip reduce.zip shrink.zip" "$(ls -A | tr '\n' ' ' | sed 's/ $//')"

# Bad command lines and missing archives.
expect_status "no arguments" 2 "$PK"
grep -q '^usage: pkunzip ARCHIVE' "$T/err" || fail "no usage line: $(cat "$T/err")"
expect_status "unknown option" 2 "$PK" shrink -x
expect_status "-m alone" 2 "$PK" shrink -m
expect_status "missing archive" 1 "$PK" nothere
expect_eq "missing archive message" "pkunzip: nothere.zip: archive not found" "$(cat "$T/err")"
echo ok
