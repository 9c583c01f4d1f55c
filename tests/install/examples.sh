#!/usr/bin/env bash
# Every example of the manual pages runs as written and says what the page
# shows, on an installation of the build in a folder of the test's own
# (whose prefix stands in for /usr in the commands), with the installed
# programs and tools on PATH, in a folder that holds a copy of the kit, and
# with a private print scheduler as the default printer. Keys that a page
# tells the reader to type are typed; qzv-web's example runs in a network of
# its own (its port is then free) and is stopped once it listens.
source "$(dirname "$0")/common.sh"
: "${QZV_TESTLIB:?}"
source "$QZV_TESTLIB/cups-private.sh"
trap 'cups_private_stop "$work/cups" >/dev/null 2>&1; rm -rf "$work"' EXIT
# The installation is read by the unprivileged user of qzv-web's example
# and by the print scheduler's filters.
chmod 0755 "$work"
prefix=$work/usr
cmake --install "$QZV_BUILD_DIR" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }
cups_private_start "$work/cups" >/dev/null || fail "the private print scheduler did not start"

# examples PAGE: the lines of the example blocks of PAGE's EXAMPLES section,
# as the reader sees them.
examples() {
  awk '/^\.SH / { inside = ($2 == "EXAMPLES") }
       inside && /^\.EX/ { block = 1; next }
       inside && /^\.EE/ { block = 0 }
       block' "$QZV_BUILD_DIR/man/$1.1" |
    sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\&//g' -e 's/\\e/\\/g'
}

# keys PAGE COMMAND: what the reader types into COMMAND, as its page says.
keys() {
  case "$1: $2" in
    "qzv: DOSDRIVE_B=~/drive-b qzv") printf '2i c1abq' ;;  # "Then: 2, I, any key, C, 1, A, B and Q"
    "qzv-demo: qzv-demo") printf '2i pabc1abq' ;;           # a release printed, one copied
  esac
}

# wrap PAGE COMMAND: COMMAND as the test's shell runs it.
wrap() {
  case "$2" in
    qzv-demo)
      # A machine without a printer: no scheduler answers.
      printf 'CUPS_SERVER=%q TMPDIR=/tmp %s' "$work/no-scheduler" "$2" ;;
    qzv-web\ *)
      # Its own network, as an ordinary user (root would need the package's
      # user); ends by SIGTERM once it listens.
      local as=(unshare --map-current-user --net)
      [ "$(id -u)" -ne 0 ] || as=(unshare --net setpriv --reuid=65534 --regid=65534 --clear-groups)
      printf '%s bash -c %q & pid=$!; ' "${as[*]}" "$2"
      printf 'for ((i = 0; i < 200; i++)); do grep -q listening "$out" && break; sleep 0.05; done; '
      printf 'kill -TERM $pid; wait $pid' ;;
    *) printf '%s' "$2" ;;
  esac
}

# run_page PAGE: runs PAGE's commands in order in one shell, in a fresh kit
# folder with a home of its own; checks each one's status and shown output.
run_page() {
  local page=$1 dir=$work/run/$1 n=0 line i
  local -a commands=() shown=()
  while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
      commands[n]=${line#\$ }
      shown[n]=""
      n=$((n + 1))
    elif [ "$n" -gt 0 ] && [ "$line" != ... ]; then
      shown[n - 1]+=$line$'\n'
    fi
  done < <(examples "$page")
  [ "$n" -gt 0 ] || fail "$page(1) has no example commands"
  mkdir -p "$dir" "$work/home-$page"
  chmod 0755 "$work/run" "$dir"
  cp -- "$prefix/share/qzv/kit/prod.zip" "$prefix/share/qzv/kit/show.zip" "$dir/"
  {
    for ((i = 0; i < n; i++)); do
      keys "$page" "${commands[i]}" >"$work/$page.$i.keys"
      local command=${commands[i]//\/usr\/share\/qzv/$prefix/share/qzv}
      printf 'out=%q; { %s ; } <%q >"$out" 2>&1; echo $? >%q\n' "$work/$page.$i.out" \
        "$(wrap "$page" "$command")" "$work/$page.$i.keys" "$work/$page.$i.status"
    done
  } >"$work/$page.sh"
  (cd "$dir" && HOME=$work/home-$page PATH=$prefix/bin:$prefix/libexec/qzv:$PATH bash "$work/$page.sh") ||
    fail "$page(1): the examples' shell failed"
  for ((i = 0; i < n; i++)); do
    local status
    status=$(cat "$work/$page.$i.status")
    [ "$status" -eq 0 ] || { cat "$work/$page.$i.out" >&2; fail "$page(1): '${commands[i]}' ended with status $status"; }
    while IFS= read -r line; do
      [ -n "$line" ] || continue
      # The page's made-up folder name stands for any.
      local pattern
      pattern=$(printf '%s' "$line" | sed -e 's/[][\.*^$/+?(){}|]/\\&/g' -e 's/X81Q/[A-Za-z0-9]+/g')
      grep -qE -- "^$pattern\$" "$work/$page.$i.out" ||
        { cat "$work/$page.$i.out" >&2; fail "$page(1): '${commands[i]}' did not show: $line"; }
    done <<<"${shown[i]}"
  done
}

for page in doscmd pkunzip slide qzv qzv-web qzv-demo; do
  run_page "$page"
done

# What the pages say the examples leave.
[ -f "$work/home-doscmd/drive-b/spring1" ] || fail "doscmd(1): drive B: holds no spring1"
[ ! -e "$work/run/doscmd/spring1" ] || fail "doscmd(1): DEL left spring1"
[ -f "$work/run/pkunzip/spring1" ] || fail "pkunzip(1): spring1 was not extracted"
grep -q summer3 "$work"/cups/jobs/job-*.title 2>/dev/null || fail "pkunzip(1): summer3 was not printed"
[ -z "$(find "$work/run/slide" -iname '*.tif')" ] || fail "slide(1): the pictures were not deleted"
[ -f "$work/home-qzv/drive-b/prod1" ] || fail "qzv(1): drive B: holds no prod1"
grep -q $'^\f$' "$work/run/qzv/session.txt" 2>/dev/null || grep -q $'^\f$' "$work/home-qzv/kit/session.txt" ||
  fail "qzv(1): no transcript in session.txt"
demo=$(sed -n 's/^qzv-demo: remove them with: rm -r //p' "$work"/qzv-demo.*.out)
[ -n "$demo" ] && [ -n "$(find "$demo/printed" -name '*.pdf')" ] || fail "qzv-demo(1): no PDF printed"
rm -rf -- "$demo"
echo ok
