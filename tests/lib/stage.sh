# Where another user can run the build's programs. A build inside a folder
# only its owner may enter (root's home, say) cannot be run by the users
# that root starts sessions or checks as; its programs' tree (bin/qzv,
# libexec/qzv/, share/qzv/) is then staged in a fresh folder under /tmp
# that everyone may read.
#
#   source tests/lib/stage.sh
#   tree=$(stage_for_user USER BUILD)
#       # BUILD itself when USER can run its qzv and tools; else the staged
#       # copy, which the caller removes (stage_remove TREE BUILD)

# stage_reachable USER TREE: USER can run TREE's qzv and its interpreter.
stage_reachable() {
  setpriv --reuid="$1" --regid="$(id -g "$1")" --clear-groups -- \
    test -x "$2/bin/qzv" -a -x "$2/libexec/qzv/doscmd" 2>/dev/null
}

stage_for_user() {
  local user=$1 build=$2 stage
  if stage_reachable "$user" "$build"; then
    printf '%s\n' "$build"
    return 0
  fi
  stage=$(mktemp -d /tmp/qzv-stage.XXXXXX) || return 1
  if ! { mkdir -p "$stage/bin" "$stage/libexec" "$stage/share" &&
         cp -- "$build/bin/qzv" "$stage/bin/" &&
         cp -R -- "$build/libexec/qzv" "$stage/libexec/" &&
         { [ ! -d "$build/share/qzv" ] || cp -R -- "$build/share/qzv" "$stage/share/"; } &&
         chmod -R a+rX "$stage" && stage_reachable "$user" "$stage"; }; then
    echo "cannot stage $build where $user can run it" >&2
    rm -rf -- "$stage"
    return 1
  fi
  printf '%s\n' "$stage"
}

# stage_remove TREE BUILD: removes TREE when it is a staged copy of BUILD.
stage_remove() { [ -z "$1" ] || [ "$1" = "$2" ] || rm -rf -- "$1"; }
