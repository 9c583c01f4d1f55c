# Text characters on a real terminal (tmux) whose locale is not UTF-8: ½ and
# ¼ of a release in the pager are written in the locale's own character set
# (ISO-8859-1, made here with localedef when the system can) or as '?' (C),
# never as the "2" and "4" that would change what the text says; the
# browser's box lines and squares stay ASCII look-alikes. Into a pipe or a
# file everything stays UTF-8, whatever the locale.
source "$(dirname "$0")/common.bash"
source "$QZV_TESTLIB/tmux.sh"
: "${QZV_DEMO:?}"

mkdir -p "$work/kit" "$work/home" "$work/locales"
cp "$QZV_DEMO/kit/prod.zip" "$work/kit/"
# prod6 (J on the first READ page) holds "2¼ inches" and "2½ inches, ½ ounce".
quarter=$'\xc2\xbc' half=$'\xc2\xbd'

# Each row: locale, then the bytes the pager must write for the two lines.
cases=(
  "C|2? inches, 3/8 ounce|2? inches, ? ounce"
  "C.UTF-8|2$quarter inches, 3/8 ounce|2$half inches, $half ounce"
)
if localedef -i en_US -f ISO-8859-1 "$work/locales/en_US.ISO-8859-1" 2>/dev/null &&
   [ "$(LOCPATH=$work/locales LC_ALL=en_US.ISO-8859-1 locale charmap 2>/dev/null)" = ISO-8859-1 ]; then
  cases+=("en_US.ISO-8859-1|2"$'\xbc'" inches, 3/8 ounce|2"$'\xbd'" inches, "$'\xbd'" ounce")
else
  echo "note: no ISO-8859-1 locale can be made here (localedef); C and C.UTF-8 only"
fi

has_bytes() { LC_ALL=C grep -aqF -- "$2" "$1"; }

for row in "${cases[@]}"; do
  IFS='|' read -r locale quarter_line half_line <<<"$row"
  case_name=$locale
  log=$work/pane-$locale.log
  TMUX_SOCKET="qzvtest-$$-$RANDOM"
  TMUX_LOCALE=$locale TMUX_ENV="LOCPATH=$work/locales HISTFILE=/dev/null" HOME=$work/home tmux_start "$work/kit"
  tmx pipe-pane -o "cat >> '$log'"
  tmux_type "$QZV_BIN; echo \"rc=\$?\""; tmux_keys Enter
  tmux_wait_for 'GRAPHICS    - if you can display graphics'
  tmux_keys 2; tmux_wait_for 'INDEX of CONTENTS'
  tmux_keys I; tmux_wait_for 'HOW TO USE THIS PROGRAM'
  tmux_keys x; tmux_wait_for 'UIT .*O NEXT SCREEN'
  tmux_keys R; tmux_wait_for 'SELECT ITEM TO BE READ'
  tmux_keys J; tmux_wait_for '^-- More --'
  tmux_keys q; tmux_wait_for 'SELECT ITEM TO BE READ'
  tmux_keys Q; tmux_wait_for '^rc=0$'
  tmux_stop

  has_bytes "$log" "$quarter_line" || fail "the pager did not write '$quarter_line'"
  has_bytes "$log" "$half_line" || fail "the pager did not write '$half_line'"
  case $locale in
    C)
      ! LC_ALL=C grep -aq $'[\x80-\xff]' "$log" || fail "a byte above 127 under LC_ALL=C" ;;
    en_US.ISO-8859-1)
      ! has_bytes "$log" $'\xe2' || fail "UTF-8 box lines or squares in an ISO-8859-1 terminal"
      has_bytes "$log" '+---' || fail "no ASCII box lines" ;;
  esac

  # Keys from a pipe, the screen into a file: the transcript and the pager's
  # text in it are UTF-8.
  (cd "$work/kit" && printf '2i rj' | env LOCPATH="$work/locales" LC_ALL="$locale" "$QZV_BIN" > "$work/out" 2>&1) ||
    fail "qzv with piped keys"
  has_bytes "$work/out" "2$quarter inches, 3/8 ounce" || fail "the pager's text into a file is not UTF-8"
  has_bytes "$work/out" '┌─┐' || fail "the transcript's frames are not UTF-8"
done
echo ok
