#!/usr/bin/env bash
# cmake --install into a fresh prefix: the layout, sessions of the installed
# qzv on the installed kit, and qzv-demo.
source "$(dirname "$0")/common.sh"
prefix=$work/prefix
cmake --install "$QZV_BUILD_DIR" --prefix "$prefix" > "$work/install.log" || fail "cmake --install"

want='bin/qzv
bin/qzv-demo
bin/qzv-web
libexec/qzv/doscmd
libexec/qzv/pkunzip
libexec/qzv/slide
share/doc/qzv/changelog.Debian.gz
share/doc/qzv/copyright
share/man/man1/doscmd.1.gz
share/man/man1/pkunzip.1.gz
share/man/man1/qzv-demo.1.gz
share/man/man1/qzv-web.1.gz
share/man/man1/qzv.1.gz
share/man/man1/slide.1.gz
share/qzv/kit/prod.zip
share/qzv/kit/show.zip
share/qzv/qzv-web.ppd
share/qzv/web/addon-fit.js
share/qzv/web/addon-image.js
share/qzv/web/index.html
share/qzv/web/qzv-web.css
share/qzv/web/qzv-web.js
share/qzv/web/xterm.css
share/qzv/web/xterm.js'
got=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$want" ] || { diff <(echo "$want") <(echo "$got") >&2; fail "installed files"; }
for f in bin/qzv bin/qzv-demo libexec/qzv/doscmd libexec/qzv/pkunzip libexec/qzv/slide; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done

check_sessions "$prefix"

# qzv-demo: a fresh folder in TMPDIR, drive B: there, and a word on where
# the copy went; a run that copies nothing leaves no folder behind.
mkdir "$work/tmp"
(cd / && printf '2i c1a' | TMPDIR=$work/tmp "$prefix/bin/qzv-demo" > "$work/demo.txt" 2> "$work/demo.err") ||
  fail "qzv-demo: exit status $?"
drive=$(sed -n 's/^qzv-demo: files copied to drive B: are in //p' "$work/demo.err")
[ -n "$drive" ] || { cat "$work/demo.err" >&2; fail "qzv-demo did not say where the copy went"; }
case $drive in "$work/tmp/"*) ;; *) fail "qzv-demo's drive B: is outside TMPDIR: $drive" ;; esac
[ -f "$drive/prod1" ] || fail "qzv-demo: no prod1 in $drive"
rm -rf "$work/tmp"/*
(cd / && printf 'q' | TMPDIR=$work/tmp "$prefix/bin/qzv-demo" > /dev/null 2> "$work/demo2.err") ||
  fail "qzv-demo, quit at once: exit status $?"
[ -z "$(ls -A "$work/tmp")" ] || fail "qzv-demo left a folder although nothing was copied"
status=0
"$prefix/bin/qzv-demo" extra 2> /dev/null || status=$?
[ "$status" -eq 2 ] || fail "qzv-demo with an argument: status $status, not 2"
echo ok
