# -p with no scheduler at all: our own one-line message, a failure status,
# at once; nothing is printed anywhere.
source "$(dirname "$0")/common.bash"
cd "$T"
export CUPS_SERVER="$T/no-scheduler.sock" HOME="$T"
unset PRINTER LPDEST
cp437_doc 3 > spring1
zip -q prod.zip spring1
expect_status "no scheduler" 1 timeout 10 "$PK" prod -p spring1
expect_eq "message" "pkunzip: prod.zip: member spring1: not printed: no printer is ready or the print service is not running" "$(cat "$T/err")"
echo ok
