#!/usr/bin/env bash
# The Debian package, made from the build folder's CPack configuration into
# a folder of the test's own: its control fields, its file list, and the
# unpacked qzv on the unpacked kit. The package is never installed here.
source "$(dirname "$0")/common.sh"
out=$work/out
cpack --config "$QZV_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$out"/qzv_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one qzv_*.deb in $out"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qzv ] || fail "Package: $(field Package)"
version=$(sed -n 's/^project(qzv VERSION \([0-9.]*\).*/\1/p' "$QZV_SOURCE/CMakeLists.txt")
case $(field Version) in "$version"-*) ;; *) fail "Version $(field Version) is not the project's $version" ;; esac
[ "$(basename "$deb")" = "qzv_$(field Version)_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# Depends: unzip, plus the C and C++ libraries and those of the slide viewer,
# as dpkg-shlibdeps found them.
depends=$(field Depends)
names=" $(sed 's/ *([^)]*)//g; s/,/ /g' <<<"$depends") "
for lib in unzip libc6 libstdc++6 libchafa0 libtiff6; do
  [[ $names == *" $lib "* ]] || fail "Depends lacks $lib: $depends"
done
# Recommends: lp, and what qzv-demo's private PDF printer runs.
[ "$(field Recommends)" = "cups-client, cups-daemon, groff-base, ghostscript" ] || fail "Recommends: $(field Recommends)"

# The file list: the installed tree under /usr, nothing more, owned by root.
want='./usr/bin/qzv
./usr/bin/qzv-demo
./usr/bin/qzv-web
./usr/lib/systemd/system/qzv-web.service
./usr/libexec/qzv/doscmd
./usr/libexec/qzv/pkunzip
./usr/libexec/qzv/qzv-web-printing
./usr/libexec/qzv/qzvtext
./usr/libexec/qzv/slide
./usr/libexec/qzv/web/lp
./usr/share/doc/qzv/changelog.Debian.gz
./usr/share/doc/qzv/copyright
./usr/share/man/man1/doscmd.1.gz
./usr/share/man/man1/pkunzip.1.gz
./usr/share/man/man1/qzv-demo.1.gz
./usr/share/man/man1/qzv-web.1.gz
./usr/share/man/man1/qzv.1.gz
./usr/share/man/man1/slide.1.gz
./usr/share/qzv/cups-private.sh
./usr/share/qzv/kit/prod.zip
./usr/share/qzv/kit/show.zip
./usr/share/qzv/qzvpdf.ppd
./usr/share/qzv/web/addon-fit.js
./usr/share/qzv/web/addon-image.js
./usr/share/qzv/web/favicon.ico
./usr/share/qzv/web/index.html
./usr/share/qzv/web/qzv-web.css
./usr/share/qzv/web/qzv-web.js
./usr/share/qzv/web/screen-keys.js
./usr/share/qzv/web/xterm.css
./usr/share/qzv/web/xterm.js'
listing=$(dpkg-deb -c "$deb")
got=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | LC_ALL=C sort)
[ "$got" = "$want" ] || { diff <(echo "$want") <(echo "$got") >&2; fail "package files"; }
awk '$2 != "root/root" { bad = 1 } END { exit bad }' <<<"$listing" || fail "a file not owned by root"

# Unpacked, the package's own programs run on its own kit.
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/qzv usr/libexec/qzv/doscmd usr/libexec/qzv/pkunzip usr/libexec/qzv/slide; do
  file -b "$work/root/$f" | grep -q 'not stripped' && fail "$f is not stripped"
done
check_sessions "$work/root/usr"

# The copyright file, in Debian's machine-readable form: every licence a
# Files paragraph names is given in full, the whole tree is Expat (MIT)
# with the words of the LICENSE file, and the legacy zip fixtures keep
# their own notice.
copyright=$work/root/usr/share/doc/qzv/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright: not the machine-readable format"
problems=$(awk -v RS= -F '\n' '
  { files = ""; name = ""; text = 0
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^Files: /) files = substr($i, 8)
      else if ($i ~ /^License: /) { name = substr($i, 10); text = (i < NF && $(i + 1) ~ /^ /) }
    }
    if (files != "") { used[name] = 1; if (files == "*") whole = name }
    else if (name != "" && text) given[name] = 1 }
  END { for (n in used) if (!(n in given)) print "no text for licence " n
        if (whole != "Expat") print "Files: * is under " whole }' "$copyright")
[ -z "$problems" ] || fail "copyright: $problems"
words() { tr -s '[:space:]' '\n'; }
expat=$(awk -v RS= '/^License: Expat\n/' "$copyright" | sed -n 's/^ //p' | sed 's/^\.$//' | words)
[ "$expat" = "$(sed -n '/^Permission/,$p' "$QZV_SOURCE/LICENSE" | words)" ] || fail "copyright: the Expat text is not LICENSE's"
fixture_notice=$(sed -n 's/^Copyright (c) //p' "$QZV_SOURCE/tests/pkunzip/fixtures/legacy-zip/LICENSE")
sed -n '/^Files: tests\/pkunzip\/fixtures\/legacy-zip\/\*$/,/^$/p' "$copyright" | grep -qxF "Copyright: $fixture_notice" ||
  fail "copyright: the legacy zip fixtures lose their notice ($fixture_notice)"
echo ok
