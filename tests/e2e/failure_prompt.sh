# Failures a user sees, on a real terminal (tmux, 80x25): a stand-in that
# reports a failure waits for one key before it ends, so its message is not
# wiped by the next screen. The key may be typed ahead, an arrow key is taken
# whole, the terminal's mode is given back, and nothing waits on success,
# after a signal, for a wildcard DEL that matched nothing, or with keys from
# a pipe. Then the same through the browser: PRINT with no print service and
# READ without the kit.
source "$(dirname "$0")/common.bash"
source "$QZV_TESTLIB/tmux.sh"
: "${QZV_LIBEXEC:?}"
DOS=$QZV_LIBEXEC/doscmd PK=$QZV_LIBEXEC/pkunzip SLIDE=$QZV_LIBEXEC/slide
prompt='Press any key to continue'

mkdir -p "$work/kit" "$work/empty" "$work/fake" "$work/home"
printf 'a document\r\n' > "$work/kit/doc"
(cd "$work/kit" && zip -q docs.zip doc && rm doc)
: > "$work/kit/made"

# No print service; no shell history written into the folder as it goes.
TMUX_ENV="CUPS_SERVER=$work/no-scheduler.sock HISTFILE=/dev/null" HOME=$work/home tmux_start "$work/kit"
tmx pipe-pane -o "cat >> '$work/pane.log'"
tmux_type "stty -g > $work/before"; tmux_keys Enter

# in_pane COMMAND: clears the pane, runs COMMAND, then says its status, whether
# the terminal's mode is the one before, and what the shell reads next.
# COMMAND starts only once the pane has been cleared (a numbered mark on a
# line of its own), so that no text of the case before is taken for its own.
pane_runs=0
in_pane() {
  pane_runs=$((pane_runs + 1))
  tmux_type "clear; echo run-$pane_runs"; tmux_keys Enter
  tmux_wait_for "^run-$pane_runs\$"
  # (The typed line spells "r""c=" so that none of its wrapped rows can read
  # as the status line.)
  tmux_type "$1; echo \"r\"\"c=\$?\"; stty -g | cmp -s - $work/before && echo SAME; read -r x; echo \"left=<\$x>\""
  tmux_keys Enter
}

# after_end STATUS: the command ended with STATUS, the mode as before, and
# the next line typed reaches the shell whole.
after_end() {
  tmux_wait_for "^rc=$1\$"
  tmux_wait_for '^SAME$'
  tmux_type z; tmux_keys Enter
  tmux_wait_for '^left=<z>$'
}

# Each row: waits (1) or not (0), exit status, a text of its message, the command.
cases=(
  "1 1 archive not found|$PK nothere -cm doc"
  "1 1 member nothere not found|$PK docs nothere"
  "1 2 usage|$PK"
  "1 1 no pictures nothere|$SLIDE nothere"
  "1 127 Bad command or file name|$DOS /C nosuchprogram"
  "1 1 File not found|$DOS /C 'DEL nothere'"
  "1 1 Invalid drive specification|$DOS /C 'COPY made Q:'"
  "0 1 File not found|$DOS /C 'DEL *.zz'"
  "0 0 |$DOS /C 'DEL made'"
  "0 0 a document|$PK docs -c doc"
)
for row in "${cases[@]}"; do
  read -r waits status text <<<"${row%%|*}"
  command=${row#*|}
  case_name=$command
  in_pane "$command"
  if [ "$waits" = 1 ]; then
    tmux_wait_for "$prompt" || fail "$command: no prompt"
    tmux_screen | grep -qF -- "$text" || fail "$command: no '$text' above the prompt"
    # The command itself is the pane's shell's child while it runs.
    pid=$(pgrep -P "$(tmx display -p '#{pane_pid}')" | head -1) || fail "$command: ended without waiting for a key"
    wait_for_key_wait "$pid" || fail "$command: not waiting for a key"
    ! tmux_screen | grep -q '^rc=' || fail "$command: ended without waiting for a key"
    tmux_keys Up   # an arrow: its whole escape sequence is the one key
  fi
  after_end "$status"
  [ -z "$text" ] || tmux_screen | grep -qF -- "$text" || fail "$command: no '$text'"
  [ "$waits" = 1 ] || ! tmux_screen | grep -q "$prompt" || fail "$command: a prompt"
done

# doscmd running a program that fails: only the program waits, once.
case_name="pkunzip under doscmd"
in_pane "$DOS /C 'pkunzip nothere'"
tmux_wait_for "$prompt"
tmux_keys Space
after_end 1
[ "$(tmux_screen | grep -c "$prompt")" = 1 ] || fail "more than one prompt"

# A key typed before the prompt shows is the key it takes: nothing is flushed.
case_name="typed ahead"
in_pane "sleep 0.5; $PK nothere"
tmux_type k
after_end 1

# SIGTERM at the prompt: the terminal's mode given back, death by SIGTERM.
# Under a shell that is not interactive, which would not mend the mode itself.
case_name="SIGTERM at the prompt"
in_pane "sh -c '$PK nothere; s=\$?; stty -g > $work/after-term; exit \$s'"
tmux_wait_for "$prompt"
sh_pid=$(pgrep -P "$(tmx display -p '#{pane_pid}')" -x sh) || fail "no sh under the pane's shell"
pid=$(pgrep -P "$sh_pid" -x pkunzip) || fail "no pkunzip under sh"
kill -TERM "$pid"
after_end 143
cmp -s "$work/before" "$work/after-term" || fail "the terminal's mode was not given back"

# Ctrl-C while unzip runs, which ends with a status of its own (as Info-ZIP
# unzip does on SIGINT): pkunzip ends without waiting for a key.
case_name="SIGINT to a child"
cat > "$work/fake/unzip" <<SH
#!/bin/sh
sleep 30 & pid=\$!
trap 'kill \$pid; exit 80' INT
: > "$work/fake/started"
wait
SH
chmod +x "$work/fake/unzip"
in_pane "PATH=$work/fake:\$PATH $PK docs -c doc"
for ((i = 0; i < 200; i++)); do [ ! -e "$work/fake/started" ] || break; sleep 0.05; done
[ -e "$work/fake/started" ] || fail "the stand-in unzip never started"
pane=$(tmx display -p '#{pane_pid}')
tmux_keys C-c
for ((i = 0; i < 200; i++)); do pgrep -P "$pane" -x pkunzip > /dev/null || break; sleep 0.05; done
! pgrep -P "$pane" -x pkunzip > /dev/null || fail "pkunzip still runs after Ctrl-C"
! tmux_screen | grep -q "$prompt" || fail "a prompt after Ctrl-C"
# The shell may drop the rest of its line after Ctrl-C: answer its read, if any.
tmux_type z; tmux_keys Enter

# With keys from a pipe and the screen on the terminal: no prompt, and no byte
# taken for one. READ without the kit fails; the next two piped keys, B B,
# reach the browser: page 1, then the main menu, where the end of input ends it.
case_name="keys from a pipe"
: > "$work/pane.log"
tmux_type "cd $work/empty; clear; printf '2i rabb' | $QZV_BIN; echo \"rc=\$?\""; tmux_keys Enter
tmux_wait_for '^rc=0$' 30
tmux_screen | grep -q 'KESTRA FISHING PRODUCTS' || fail "not the main menu at the end of the keys"
grep -q 'archive not found' "$work/pane.log" || fail "READ did not fail"
! grep -q "$prompt" "$work/pane.log" || fail "a prompt with keys from a pipe"

# Through the browser and the real interpreter. READ without the kit: the
# message and the prompt; an arrow key answers it and never reaches the READ
# page, where its last byte A would read the first release again.
case_name="READ without the kit"
tmux_type "$QZV_BIN; echo \"rc=\$?\""; tmux_keys Enter
tmux_wait_for 'GRAPHICS    - if you can display graphics'
tmux_keys 2; tmux_wait_for 'INDEX of CONTENTS'
tmux_keys I; tmux_wait_for 'HOW TO USE THIS PROGRAM'
tmux_keys x; tmux_wait_for '│Q│UIT  │T│O NEXT SCREEN'
tmux_keys R; tmux_wait_for 'SELECT ITEM TO BE READ'
tmux_keys A; tmux_wait_for "$prompt"
tmux_screen | grep -q 'pkunzip: prod.zip: archive not found' || fail "no message above the prompt"
tmux_keys Up; tmux_wait_for 'SELECT ITEM TO BE READ'
tmux_keys B; tmux_wait_for '│R│EAD        │P│RINT'

# PRINT with no print service: "not printed", the prompt; its key (B, which
# on the PRINT page goes back) is the prompt's alone: the PRINT page stays.
case_name="PRINT with no print service"
tmux_keys Q; tmux_wait_for '^rc=0$'
tmux_type "cd $work/kit; cp $QZV_DEMO/kit/prod.zip .; clear; $QZV_BIN; echo \"rc=\$?\""; tmux_keys Enter
tmux_wait_for 'GRAPHICS    - if you can display graphics'
tmux_keys 2; tmux_wait_for 'INDEX of CONTENTS'
tmux_keys I; tmux_wait_for 'HOW TO USE THIS PROGRAM'
tmux_keys x; tmux_wait_for '│Q│UIT  │T│O NEXT SCREEN'
tmux_keys P; tmux_wait_for 'SELECT ITEM TO BE PRINTED'
tmux_keys M; tmux_wait_for "$prompt"
tmux_screen | grep -q 'pkunzip: prod.zip: member spring1: not printed: ' || fail "no message above the prompt"
tmux_keys B; tmux_wait_for 'SELECT ITEM TO BE PRINTED'
qzv=$(pgrep -P "$(tmx display -p '#{pane_pid}')" -x qzv) || fail "no qzv under the pane's shell"
wait_for_key_wait "$qzv" || fail "the browser is not waiting for a key"
tmux_screen | grep -q 'SELECT ITEM TO BE PRINTED' || fail "the prompt's key reached the browser"
tmux_keys Q; tmux_wait_for '^rc=0$'
echo ok
