# A private CUPS scheduler for tests and the demo: its own configuration,
# spool and socket in one folder, no system file touched, no root needed,
# and one queue whose backend keeps every job's bytes as a file.
#
#   source tests/lib/cups-private.sh
#   cups_private_start [--sessions N] DIR [FILTER...]
#                            # prints "SOCKET PID"; exports CUPS_SERVER=SOCKET
#                            # and HOME=DIR/home, unsets PRINTER and LPDEST;
#                            # the default queue "keep" writes each job to
#                            # DIR/jobs/job-ID (and its title to job-ID.title);
#                            # each FILTER joins the system's filters (under
#                            # its own name), for queues whose PPD names it;
#                            # --sessions: the scheduler's limits are set for
#                            # N qzv-web sessions at once (default 64), each
#                            # with a few jobs under way
#   cups_private_stop DIR    # stops that scheduler by its PID, waits for it
#
# DIR is created if needed and should be empty and private to the caller.
# The socket is in DIR/socket/, which only the caller may enter: as root,
# DIR itself may be opened to others (its filters run as "lp"), and no one
# else reaches the scheduler.

# The scheduler and its administration tool live in sbin, which an ordinary
# user's PATH often lacks.
cups_sbin_path="$PATH:/usr/sbin:/sbin"

cups_private_start() {
  local sessions=64
  if [ "${1:-}" = --sessions ]; then
    sessions=$2
    shift 2
  fi
  local dir=$1 group bin i
  shift
  mkdir -p "$dir" || return 1
  dir=$(cd "$dir" && pwd) || return 1
  mkdir -p "$dir"/{spool/tmp,cache,state,log,bin/backend,bin/filter,jobs,home,socket} || return 1
  chmod 0700 "$dir/socket" || return 1
  group=$(id -gn)

  # ServerBin: the system's filters and backends, plus ours.
  for i in /usr/lib/cups/*; do
    case $(basename "$i") in backend | filter) ;; *) ln -s "$i" "$dir/bin/" ;; esac
  done
  for i in /usr/lib/cups/backend/*; do ln -s "$i" "$dir/bin/backend/"; done
  for i in /usr/lib/cups/filter/*; do [ -e "$i" ] && ln -s "$i" "$dir/bin/filter/"; done
  # Copies, owned by whoever runs the scheduler: run as root, cupsd takes
  # no filter that another user owns.
  for i in "$@"; do
    cp -- "$i" "$dir/bin/filter/" && chmod 0755 "$dir/bin/filter/$(basename "$i")" || return 1
  done
  cat > "$dir/bin/backend/keep" <<'BACKEND'
#!/bin/sh
# Keeps the job's bytes: keep:/FOLDER writes FOLDER/job-ID and job-ID.title.
[ $# -eq 0 ] && { echo 'direct keep "Unknown" "Keeps job bytes"'; exit 0; }
out=${DEVICE_URI#keep:}
# A folder, never a link to one; the files are new ones, never links.
if [ -L "$out" ] || [ ! -d "$out" ]; then echo "ERROR: $out is not a folder" >&2; exit 5; fi
set -o noclobber
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$out/.job-$1" || exit 1
printf '%s' "$3" > "$out/job-$1.title"
mv -fT "$out/.job-$1" "$out/job-$1"
BACKEND
  # As root, cupsd runs a backend as root only when others may not run it;
  # otherwise as "lp", which could not write the jobs folder.
  chmod 0700 "$dir/bin/backend/keep"

  cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin $dir/bin
DataDir /usr/share/cups
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice Yes
SystemGroup $group
CONF
  # Limits for the sessions: each may have a few jobs under way, every
  # one of them an lp connected while it is handed over; finished jobs
  # leave at once, so that only the ones under way count.
  cat > "$dir/cupsd.conf" <<CONF
Listen $dir/socket/cups.sock
MaxClients $((4 * sessions + 32))
MaxJobs $((4 * sessions + 64))
PreserveJobHistory No
PreserveJobFiles No
Browsing Off
WebInterface No
LogLevel warn
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

  PATH=$cups_sbin_path cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid"
  export CUPS_SERVER="$dir/socket/cups.sock" HOME="$dir/home"
  unset PRINTER LPDEST
  for ((i = 0; i < 100; i++)); do
    [ -S "$dir/socket/cups.sock" ] && lpstat -r >/dev/null 2>&1 && break
    sleep 0.05
  done
  if ! PATH=$cups_sbin_path lpadmin -p keep -E -v "keep:$dir/jobs" >/dev/null 2>&1 ||
     ! PATH=$cups_sbin_path lpadmin -d keep >/dev/null 2>&1; then
    echo "cups_private_start: the scheduler did not take the queue; see $dir/log" >&2
    cups_private_stop "$dir"
    return 1
  fi
  echo "$dir/socket/cups.sock $(cat "$dir/cupsd.pid")"
}

cups_private_stop() {
  local dir=$1 pid i
  pid=$(cat "$dir/cupsd.pid" 2>/dev/null) || return 0
  kill -TERM "$pid" 2>/dev/null
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$dir/cupsd.pid"
}
