#!/usr/bin/env bash
# cmake --install into a fresh prefix: the layout, sessions of the installed
# qzv on the installed kit, and qzv-demo.
source "$(dirname "$0")/common.sh"
prefix=$work/prefix
cmake --install "$QZV_BUILD_DIR" --prefix "$prefix" > "$work/install.log" || fail "cmake --install"

want='bin/qzv
bin/qzv-demo
bin/qzv-web
lib/systemd/system/qzv-web.service
libexec/qzv/doscmd
libexec/qzv/pkunzip
libexec/qzv/qzv-web-printing
libexec/qzv/qzvtext
libexec/qzv/slide
libexec/qzv/web/lp
share/doc/qzv/changelog.Debian.gz
share/doc/qzv/copyright
share/man/man1/doscmd.1.gz
share/man/man1/pkunzip.1.gz
share/man/man1/qzv-demo.1.gz
share/man/man1/qzv-web.1.gz
share/man/man1/qzv.1.gz
share/man/man1/slide.1.gz
share/qzv/cups-private.sh
share/qzv/kit/prod.zip
share/qzv/kit/show.zip
share/qzv/qzvpdf.ppd
share/qzv/web/addon-fit.js
share/qzv/web/addon-image.js
share/qzv/web/favicon.ico
share/qzv/web/index.html
share/qzv/web/qzv-web.css
share/qzv/web/qzv-web.js
share/qzv/web/screen-keys.js
share/qzv/web/xterm.css
share/qzv/web/xterm.js'
got=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$want" ] || { diff <(echo "$want") <(echo "$got") >&2; fail "installed files"; }
for f in bin/qzv bin/qzv-demo libexec/qzv/doscmd libexec/qzv/pkunzip libexec/qzv/qzvtext libexec/qzv/slide; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done

check_sessions "$prefix"

# qzv-demo: a fresh folder in TMPDIR, drive B: there, and a word on where
# the copy went; a run that copies nothing leaves no folder behind.
mkdir "$work/tmp"
(cd / && printf '2i c1a' | TMPDIR=$work/tmp "$prefix/bin/qzv-demo" > "$work/demo.txt" 2> "$work/demo.err") ||
  fail "qzv-demo: exit status $?"
drive=$(sed -n 's/^qzv-demo: 1 file copied to drive B: is in //p' "$work/demo.err")
[ -n "$drive" ] || { cat "$work/demo.err" >&2; fail "qzv-demo did not say where the copy went"; }
case $drive in "$work/tmp/"*) ;; *) fail "qzv-demo's drive B: is outside TMPDIR: $drive" ;; esac
[ -f "$drive/prod1" ] || fail "qzv-demo: no prod1 in $drive"
rm -rf "$work/tmp"/*
(cd / && printf 'q' | TMPDIR=$work/tmp "$prefix/bin/qzv-demo" > /dev/null 2> "$work/demo2.err") ||
  fail "qzv-demo, quit at once: exit status $?"
[ -z "$(ls -A "$work/tmp")" ] || fail "qzv-demo left a folder although nothing was copied"

# qzv-demo with no printer: the private queue files prod1 (PRINT page 1, A)
# as a PDF in the run's folder, whose text is the release's, and the script
# says where it is. A scheduler that will not start turns printing off with
# a word why, and the demo still runs; a job that fails is reported.
(cd / && printf '2i pa' | QZV_PRIVATE_PRINTER=1 TMPDIR=$work/tmp "$prefix/bin/qzv-demo" > /dev/null 2> "$work/print.err") ||
  fail "qzv-demo printing: exit status $?"
folder=$(sed -n 's|^qzv-demo: 1 release printed as PDF in \(.*\)/$|\1|p' "$work/print.err")
[ -n "$folder" ] || { cat "$work/print.err" >&2; fail "qzv-demo did not say where the PDF went"; }
case $folder in "$work/tmp/"*) ;; *) fail "qzv-demo's PDF is outside TMPDIR: $folder" ;; esac
pdfs=("$folder"/*prod1*.pdf)
[ -f "${pdfs[0]}" ] || fail "qzv-demo: no PDF of prod1 in $folder"
unzip -p "$prefix/share/qzv/kit/prod.zip" prod1 | iconv -f CP437 -t UTF-8 | python3 "$QZV_TESTLIB/pdf-lines.py" "${pdfs[0]}" ||
  fail "qzv-demo: the PDF is not laid out as prod1 is"
rm -rf "$work/tmp"/*
mkdir "$work/nocups"
printf '#!/bin/sh\necho "cupsd: cannot start" >&2\nexit 1\n' > "$work/nocups/cupsd"
chmod +x "$work/nocups/cupsd"
(cd / && printf '2i pa' | PATH=$work/nocups:$PATH QZV_PRIVATE_PRINTER=1 TMPDIR=$work/tmp "$prefix/bin/qzv-demo" > "$work/off.txt" 2> "$work/off.err") ||
  fail "qzv-demo with printing off: exit status $?"
grep -q '^qzv-demo: printing is off: ' "$work/off.err" || { cat "$work/off.err" >&2; fail "qzv-demo did not say that printing is off"; }
grep -q 'not printed' "$work/off.txt" "$work/off.err" || fail "with printing off, PRINT did not say so"
[ -z "$(ls -A "$work/tmp")" ] || fail "qzv-demo left a folder although nothing was printed or copied"
# A release the queue cannot set as a PDF (ps2pdf fails) is not filed, and
# the end says so with the reason. As root, the scheduler runs the filter
# as lp, which must reach that ps2pdf.
mkdir "$work/nopdf"
printf '#!/bin/sh\nexit 1\n' > "$work/nopdf/ps2pdf"
chmod 0755 "$work/nopdf/ps2pdf"
chmod 0711 "$work"
(cd / && printf '2i pa' | PATH=$work/nopdf:$PATH QZV_PRIVATE_PRINTER=1 TMPDIR=$work/tmp "$prefix/bin/qzv-demo" > /dev/null 2> "$work/nopdf.err") ||
  fail "qzv-demo with a failing ps2pdf: exit status $?"
grep -qx 'qzv-demo: nothing was printed' "$work/nopdf.err" &&
  grep -q '^qzv-demo: 1 printed release could not be filed as PDF: the text could not be set as a PDF' "$work/nopdf.err" ||
  { cat "$work/nopdf.err" >&2; fail "qzv-demo did not say that the release was not filed"; }

status=0
"$prefix/bin/qzv-demo" extra 2> /dev/null || status=$?
[ "$status" -eq 2 ] || fail "qzv-demo with an argument: status $status, not 2"
echo ok
