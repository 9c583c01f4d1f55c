#!/usr/bin/env bash
# The systemd unit of qzv-web, as installed: systemd-analyze verify finds
# nothing wrong with it (its program the installed one), and systemd-analyze
# security rates its sandbox at an exposure of at most 5 ("OK").
source "$(dirname "$0")/common.sh"
prefix=$work/prefix
cmake --install "$QZV_BUILD_DIR" --prefix "$prefix" > "$work/install.log" || fail "cmake --install"
unit=$prefix/lib/systemd/system/qzv-web.service
[ -f "$unit" ] || fail "no qzv-web.service installed"
command -v systemd-analyze > /dev/null || { echo "SKIP: no systemd-analyze" >&2; exit 77; }

# The unit as it stands beside the tree under test: its program there.
mkdir -p "$work/units"
sed "s|/usr/bin/qzv-web|$prefix/bin/qzv-web|" "$unit" > "$work/units/qzv-web.service"
grep -q "^ExecStart=$prefix/bin/qzv-web " "$work/units/qzv-web.service" || fail "the unit starts no /usr/bin/qzv-web"
out=$(systemd-analyze verify --man=no "$work/units/qzv-web.service" 2>&1) || fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify says: $out"

out=$(systemd-analyze security --offline=yes --threshold=50 "$work/units/qzv-web.service" 2>&1) ||
  fail "systemd-analyze security rates the unit over 5: $(tail -n 1 <<<"$out")"
grep -q 'Overall exposure level for qzv-web.service: [0-4]\.[0-9] \| 5\.0 ' <<<"$out" ||
  fail "systemd-analyze security: $(tail -n 1 <<<"$out")"
echo ok
