"""qzv-web under load, run by hand (scripts/bench), never by the tests:
N sessions at once (default 200) through WebSocket clients of our own,
each walking a journey with a READ and a COPY. Every journey must end with
the right screens and its own file, and no session may see a byte of a
release another one read. Then the time to the first frame (median, 99th
percentile) and the peak memory per session, beside qzv on a local
pseudo-terminal, and the cost of the print queue each session gets.

    python3 bench/web/sessions.py BUILD [SESSIONS]
"""
import os
import pty
import re
import statistics
import subprocess
import sys
import threading
import time
import urllib.request
import zipfile

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(top, "build")
count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
os.environ.update(QZV_BIN=os.path.join(build, "bin", "qzv"), QZV_DEMO=os.path.join(build, "demo"),
                  QZV_TESTLIB=os.path.join(top, "tests", "lib"), QZV_SOURCE=top)
sys.path.insert(0, os.path.join(top, "tests", "web"))
import webtest as w  # noqa: E402

LETTERS = "adfgijk"  # the releases of catalogue page 1


SAMPLER = r"""
import os, re, sys, time
folder, server, stop = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def rss(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            return int(re.search(r"^VmRSS:\s+(\d+)", f.read(), re.M).group(1))
    except (OSError, AttributeError):
        return 0
peaks, baseline = {}, rss(server)
peak_server = baseline
while not os.path.exists(stop):
    now = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                cwd = os.readlink("/proc/%s/cwd" % pid)
            except OSError:
                continue
            if cwd.startswith(folder + "/"):
                session = cwd[len(folder) + 1:].split("/")[0]
                now[session] = now.get(session, 0) + rss(int(pid))
    for session, kib in now.items():
        peaks[session] = max(peaks.get(session, 0), kib)
    peak_server = max(peak_server, rss(server))
    time.sleep(0.1)
ordered = sorted(peaks.values()) or [0]
print(ordered[len(ordered) // 2], ordered[-1], baseline, peak_server)
"""


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def dateline(text):
    return [l for l in text.splitlines() if l.strip()][2][:40]


def local_first_frames(runs=30):
    """qzv on a local 80x25 pseudo-terminal: ms to the start screen, and peak KiB."""
    import fcntl
    import pyte
    import struct
    import termios
    times, peaks = [], []
    for _ in range(runs):
        screen = pyte.Screen(80, 25)
        stream = pyte.ByteStream(screen)
        began = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(os.path.join(build, "demo", "kit"))
            os.execve(os.path.join(build, "bin", "qzv"), ["qzv"],
                      {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"})
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 400, 640))
        while not any("NO GRAPHICS" in r for r in screen.display):
            stream.feed(os.read(fd, 65536))
        times.append((time.monotonic() - began) * 1000)
        time.sleep(0.05)
        with open("/proc/%d/status" % pid) as f:
            peaks.append(int(re.search(r"^VmHWM:\s+(\d+)", f.read(), re.M).group(1)))
        os.write(fd, b"q")
        os.waitpid(pid, 0)
        os.close(fd)
    return times, peaks


with w.Work() as work:
    cups = w.start_printing(work)
    # Every client comes from one address.
    server = w.Server(work, "--sessions", str(count), "--idle", "600", "--per-address", "0", cups=cups)
    with zipfile.ZipFile(os.path.join(w.DEMO, "kit", "prod.zip")) as kit:
        members = {n: kit.read(n) for n in kit.namelist()}
    # The memory is sampled by a process of its own, never held up by the clients.
    stop_file = work.path("stop-sampling")
    sampler = subprocess.Popen([sys.executable, "-c", SAMPLER, server.sessions_dir(), str(server.proc.pid), stop_file],
                               stdout=subprocess.PIPE, text=True)
    go, walk = threading.Barrier(count), threading.Barrier(count, timeout=300)
    results, errors, first = {}, [], []

    def journey(i):
        letter = LETTERS[i % len(LETTERS)]
        v = None
        try:
            go.wait()
            began = time.monotonic()
            v = w.Visitor(server.port, timeout=120)
            # The first frame is the whole screen, its rows' text in one run
            # each: the bytes tell when it has come, quicker than the screen model.
            v.sock.settimeout(120)
            while b"NO GRAPHICS - if you can't display graphics" not in v.raw:
                if not v.receive():
                    raise RuntimeError("closed before its first frame")
            first.append((time.monotonic() - began) * 1000)
            # The journeys start together once every first frame is in, so
            # that the clients' own work does not count in the server's time.
            walk.wait()
            w.walk_to_page_one(v)
            v.send_keys("r")
            v.wait_screen("SELECT ITEM TO BE READ", timeout=120)
            v.send_keys(letter)
            v.wait_screen("FOR IMMEDIATE RELEASE", timeout=120)
            v.send_keys("\x1b")
            v.wait_screen("SELECT ITEM TO BE READ", timeout=120)
            v.send_keys("b")
            v.wait_screen("OPY TO OTHER DRIVE", timeout=120)
            v.send_keys("c")
            v.wait_screen("Which drive", timeout=120)
            v.send_keys("1")
            v.wait_screen("SELECT ITEM TO BE COPIED", timeout=120)
            v.send_keys(letter)
            copied = v.wait_message("file", timeout=120)
            if v.token not in copied["url"]:
                raise RuntimeError("offered a file outside its own session: " + copied["url"])
            original = copied["original"]  # the bytes as the diskette has them
            with urllib.request.urlopen(server.base + original["url"], timeout=60) as r:
                got = r.read()
            if got != members[original["name"]]:
                raise RuntimeError("the copy is not " + original["name"])
            results[i] = (letter, original["name"], bytes(v.raw))
        except BaseException as e:
            errors.append("session %d: %r" % (i, e))
            walk.abort()
        finally:
            if v:
                v.close()

    began = time.monotonic()
    threads = [threading.Thread(target=journey, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(600)
    elapsed = time.monotonic() - began
    open(stop_file, "w").close()
    session_median, session_most, baseline, peak_server = (int(x) for x in sampler.communicate(timeout=30)[0].split())

    datelines = {l: None for l in LETTERS}
    for letter, name, _ in results.values():
        datelines[letter] = dateline(members[name].decode("cp437")).encode()
    crossed = 0
    for letter, name, raw in results.values():
        if datelines[letter] not in raw:
            errors.append("a session on %s does not show its own release" % letter)
        crossed += sum(1 for other, line in datelines.items() if other != letter and line and line in raw)
    if errors:
        odd = [l for l in server.text().splitlines() if not re.search(r" start$|the visitor left", l)]
        print("\n".join(errors[:10] + ["the server's log, but for starts and ordinary ends:"] + odd[-20:]), file=sys.stderr)
    queue_ms = [int(m) for m in re.findall(r"its print queue took (\d+) ms to make", server.text())]
    w.wait_until("every session to end", lambda: not server.session_folders(), timeout=120)

    local_ms, local_kib = local_first_frames()
    server_share = (peak_server - baseline) / count

    print("qzv-web, %d sessions at once, each a READ and a COPY (%.1f s in all)" % (count, elapsed))
    print("  journeys complete with the right screens and files: %d of %d" % (len(results), count))
    print("  bytes of another session's release seen: %d" % crossed)
    for e in errors[:10]:
        print("  " + e)
    print()
    print("                         first frame ms (median, p99)   peak KiB per session (median, most)")
    print("  qzv-web, %3d at once      %8.1f  %8.1f            %8.0f  %6.0f   (its programs, and %.0f of the server's)"
          % (count, statistics.median(first) if first else 0, percentile(first, 99) if first else 0,
             session_median + server_share, session_most + server_share, server_share))
    print("  qzv, local pty, one       %8.1f  %8.1f            %8.0f"
          % (statistics.median(local_ms), percentile(local_ms, 99), statistics.median(local_kib)))
    if queue_ms:
        print("  a session's print queue (lpadmin in one private scheduler): median %d ms, p99 %d ms"
              % (statistics.median(queue_ms), percentile(queue_ms, 99)))
    sys.exit(0 if not errors and crossed == 0 and len(results) == count else 1)
