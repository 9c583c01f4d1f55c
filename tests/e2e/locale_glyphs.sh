# Text characters on a real terminal (tmux) whose locale is not UTF-8: ½ and
# ¼ of a release in the pager are written in the locale's own character set
# (ISO-8859-1, made here with localedef when the system can) or as '?' (C),
# never as the "2" and "4" that would change what the text says; the
# browser's box lines and squares stay ASCII look-alikes. Into a pipe or a
# file everything stays UTF-8, whatever the locale.
# KOI8-R and CP1251 put characters at 0x80-0x9F, which a terminal reads as
# C1 controls (0x9B is CSI): no such byte ever reaches it, neither from the
# kit's own text (fall1's 50°F) nor from a document or names made to hold
# them, in the pager and in pkunzip's and doscmd's messages.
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
eight_bit=()
for charmap in KOI8-R CP1251; do
  if localedef -i ru_RU -f "$charmap" "$work/locales/ru_RU.$charmap" 2>/dev/null &&
     [ "$(LOCPATH=$work/locales LC_ALL=ru_RU.$charmap locale charmap 2>/dev/null)" = "$charmap" ]; then
    cases+=("ru_RU.$charmap|2? inches, 3/8 ounce|2? inches, ? ounce")
    eight_bit+=("ru_RU.$charmap")
  else
    echo "note: no ru_RU.$charmap locale can be made here (localedef)"
  fi
done

# An archive whose document and member name hold the code page 437 glyphs
# that KOI8-R writes as 0x9B (CSI), 0x9D (OSC) and 0x9C (ST), and the
# bullet that CP1251 writes as 0x95; and a script that shows them on the
# terminal through pkunzip and doscmd (standard input from /dev/null: no
# pause after a failure).
mkdir -p "$work/hostile/src" "$work/drive-b"
c1_name=$'n\xf5\xfd\xf8\x07'
printf 'A\xf52J B\xfd0;x\xf8 C\x07D\r\n' > "$work/hostile/src/$c1_name"
(cd "$work/hostile/src" && zip -q ../hostile.zip "$c1_name")
cat > "$work/hostile.sh" <<SH
cd '$work/hostile'
'$QZV_LIBEXEC/pkunzip' hostile -c </dev/null
'$QZV_LIBEXEC/pkunzip' hostile -c x'$c1_name' </dev/null
DOSDRIVE_B='$work/drive-b' '$QZV_LIBEXEC/doscmd' /C 'COPY $c1_name B:' </dev/null
echo hostile-done
SH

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
  if [[ " ${eight_bit[*]} " == *" $locale "* ]]; then
    # fall1, M on the second READ page: "50°F" on its first page.
    tmux_keys B; tmux_wait_for 'UIT .*O NEXT SCREEN'
    tmux_keys T; tmux_wait_for 'Fall Turnover'
    tmux_keys R; tmux_wait_for 'SELECT ITEM TO BE READ'
    tmux_keys M; tmux_wait_for '^-- More --'
    tmux_keys q; tmux_wait_for 'SELECT ITEM TO BE READ'
  fi
  tmux_keys Q; tmux_wait_for '^rc=0$'
  if [[ " ${eight_bit[*]} " == *" $locale "* ]]; then
    tmux_type "bash $work/hostile.sh"; tmux_keys Enter
    tmux_wait_for '^hostile-done$'
  fi
  tmux_stop

  has_bytes "$log" "$quarter_line" || fail "the pager did not write '$quarter_line'"
  has_bytes "$log" "$half_line" || fail "the pager did not write '$half_line'"
  case $locale in
    C)
      ! LC_ALL=C grep -aq $'[\x80-\xff]' "$log" || fail "a byte above 127 under LC_ALL=C" ;;
    en_US.ISO-8859-1)
      ! has_bytes "$log" $'\xe2' || fail "UTF-8 box lines or squares in an ISO-8859-1 terminal"
      has_bytes "$log" '+---' || fail "no ASCII box lines" ;;
    ru_RU.*)
      ! LC_ALL=C grep -aq $'[\x80-\x9f]' "$log" || fail "a C1 control byte (0x80-0x9F) written as text in $locale"
      has_bytes "$log" 'stays near 50' || fail "fall1 was not shown"
      has_bytes "$log" 'A?2J B?0;x' || fail "the document's glyphs that $locale puts at C1 are not '?'"
      has_bytes "$log" 'C?D' || fail "the bullet is not '?'"
      has_bytes "$log" 'member xn' || fail "pkunzip's message naming the member is missing"
      has_bytes "$log" 'File not found - n' || fail "doscmd's message naming the file is missing" ;;
  esac

  # Keys from a pipe, the screen into a file: the transcript and the pager's
  # text in it are UTF-8.
  (cd "$work/kit" && printf '2i rj' | env LOCPATH="$work/locales" LC_ALL="$locale" "$QZV_BIN" > "$work/out" 2>&1) ||
    fail "qzv with piped keys"
  has_bytes "$work/out" "2$quarter inches, 3/8 ounce" || fail "the pager's text into a file is not UTF-8"
  has_bytes "$work/out" '┌─┐' || fail "the transcript's frames are not UTF-8"
done
echo ok
