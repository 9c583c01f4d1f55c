# scripts/setup as an ordinary user: before sudo can ask for a password it
# has named the missing packages and the command an administrator can run
# instead; without sudo it names them and stops; with nothing missing it
# says nothing and asks no one. dpkg-query, id and sudo are stand-ins.
set -euo pipefail
: "${QZV_SOURCE:?}"
work=$(mktemp -d /tmp/qzv-setup.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bin=$work/bin
mkdir -p "$bin"
for tool in bash grep env cp; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
# Installed: every package but those named in $MISSING.
cat >"$bin/dpkg-query" <<'FAKE'
#!/bin/bash
# dpkg-query -W -f=FORMAT PACKAGE...: a line for each.
for p in "${@:3}"; do
  case " $MISSING " in
    *" $p "*) echo "$p unknown ok not-installed" ;;
    *) echo "$p install ok installed" ;;
  esac
done
FAKE
printf '#!/bin/bash\necho 1000\n' >"$bin/id"
# sudo notes what the user had read when it was called, and refuses.
write_sudo() {
  printf '#!/bin/bash\ncp -- "$ERR" "$ERR.at-sudo"\nexit 1\n' >"$bin/sudo"
  chmod +x "$bin/sudo"
}
chmod +x "$bin/dpkg-query" "$bin/id"

# missing packages, whether sudo is there, expected status
cases=(
  "zip,tmux sudo 1"
  "zip,tmux no-sudo 1"
  "- sudo 0"
)
for row in "${cases[@]}"; do
  read -r missing sudo expected <<<"$row"
  [ "$missing" = - ] && missing=""
  missing=${missing//,/ }
  if [ "$sudo" = sudo ]; then write_sudo; else rm -f -- "$bin/sudo"; fi
  rm -f -- "$work/err" "$work/err.at-sudo"
  status=0
  env -i PATH="$bin" MISSING="$missing" ERR="$work/err" bash "$QZV_SOURCE/scripts/setup" 2>"$work/err" || status=$?
  [ "$status" -eq "$expected" ] || fail "$row: status $status; stderr: $(cat "$work/err")"
  command="apt-get install --no-install-recommends $missing"
  case $sudo,$missing in
    *,) [ ! -s "$work/err" ] && [ ! -e "$work/err.at-sudo" ] || fail "$row: spoke or asked sudo: $(cat "$work/err")" ;;
    sudo,*)
      [ -e "$work/err.at-sudo" ] || fail "$row: sudo was not asked"
      grep -qF "missing Debian packages: $missing" "$work/err.at-sudo" || fail "$row: the packages were not named before sudo: $(cat "$work/err.at-sudo")"
      grep -qF "sudo $command" "$work/err.at-sudo" || fail "$row: no command for an administrator before sudo: $(cat "$work/err.at-sudo")" ;;
    no-sudo,*)
      grep -qF "missing Debian packages: $missing" "$work/err" || fail "$row: the packages were not named: $(cat "$work/err")"
      grep -qF "as root: $command" "$work/err" || fail "$row: no command for an administrator: $(cat "$work/err")" ;;
  esac
done
echo ok
