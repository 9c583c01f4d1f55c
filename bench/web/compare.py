"""qzv-web beside websocketd (Debian's, running qzv through `script` for a
pty, on the same kit), run by hand (scripts/bench), never by the tests. In
one run, interleaved: a lone session's first frame; 200 and 300 sessions
arriving at once (median, 99th percentile), with the burst floor beside
them (as many qzv started at once on local pseudo-terminals); memory per
session (RSS and PSS of each of its processes, and the server's growth);
key->frame in an open session. The clients are processes of their own,
each holding its share of the sockets with select.

    python3 bench/web/compare.py BUILD [LONE_RUNS]
"""
import base64
import multiprocessing
import os
import pty
import re
import resource
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(top, "build")
lone_runs = int(sys.argv[2]) if len(sys.argv) > 2 else 25
QZV = os.path.join(build, "bin", "qzv")
KIT = os.path.join(build, "demo", "kit")
MARKER = b"NO GRAPHICS - if you can't display graphics"
WORKERS = 8
BURSTS = (200, 300)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# --- a WebSocket client small enough to hold hundreds ------------------------

class Socket:
    """One WebSocket: the handshake sent at once; binary payloads gathered."""

    def __init__(self, port, path):
        self.began = time.monotonic()
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        host = "127.0.0.1:%d" % port
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\nOrigin: http://%s\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                           % (path, host, host, base64.b64encode(os.urandom(16)).decode())).encode())
        self.sock.setblocking(False)
        self.pending = b""
        self.head = False
        self.payload = bytearray()
        self.closed = False

    def fileno(self):
        return self.sock.fileno()

    def take(self):
        """Reads what has come; False once closed."""
        try:
            chunk = self.sock.recv(262144)
        except BlockingIOError:
            return True
        if not chunk:
            self.closed = True
            return False
        self.pending += chunk
        if not self.head:
            if b"\r\n\r\n" not in self.pending:
                return True
            head, self.pending = self.pending.split(b"\r\n\r\n", 1)
            if b" 101 " not in head.split(b"\r\n")[0]:
                raise RuntimeError("refused: %r" % head[:80])
            self.head = True
        p = self.pending
        while len(p) >= 2:
            n, at = p[1] & 0x7F, 2
            if n == 126:
                if len(p) < 4:
                    break
                n, at = struct.unpack(">H", p[2:4])[0], 4
            elif n == 127:
                if len(p) < 10:
                    break
                n, at = struct.unpack(">Q", p[2:10])[0], 10
            if len(p) < at + n:
                break
            if p[0] & 0x0F in (0, 2):
                self.payload += p[at:at + n]
            elif p[0] & 0x0F == 9:  # a ping: the pong
                self.send(p[at:at + n], 10)
            p = p[at + n:]
        self.pending = p
        return True

    def send(self, data, opcode=2):
        mask = os.urandom(4)
        head = bytes([0x80 | opcode, 0x80 | len(data)]) if len(data) < 126 else \
            bytes([0x80 | opcode, 0x80 | 126]) + struct.pack(">H", len(data))
        self.sock.setblocking(True)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))
        self.sock.setblocking(False)

    def wait_for(self, marker, since=0, timeout=60):
        deadline = time.monotonic() + timeout
        while marker not in self.payload[since:]:
            if time.monotonic() > deadline:
                raise RuntimeError("no %r" % marker)
            select.select([self], [], [], 1)
            if not self.take():
                raise RuntimeError("closed before %r" % marker)


def opener(port, path, count, barrier, results, done):
    """A client process: `count` sessions at the barrier, each one's first-frame ms."""
    barrier.wait()
    socks, times, errors = [], [], 0
    for _ in range(count):
        try:
            # qzv-web: each session its own token.
            socks.append(Socket(port, path or "/session?t=%s&px=640x400" % os.urandom(16).hex()))
        except OSError:
            errors += 1
    waiting = set(socks)
    deadline = time.monotonic() + 120
    while waiting and time.monotonic() < deadline:
        for s in select.select(list(waiting), [], [], 1)[0]:
            try:
                alive = s.take()
            except RuntimeError:
                alive = False
            if MARKER in s.payload:
                times.append((time.monotonic() - s.began) * 1000)
                waiting.discard(s)
            elif not alive:
                errors += 1
                waiting.discard(s)
    errors += len(waiting)
    results.put((times, errors))
    done.wait()  # held open while memory is measured
    for s in socks:
        s.sock.close()


def burst(port, path, count, measure=None):
    """`count` sessions at once from WORKERS processes: their first-frame ms,
    the failures, and what `measure()` gives while all are open."""
    ctx = multiprocessing.get_context("fork")
    barrier, done, results = ctx.Barrier(WORKERS + 1), ctx.Event(), ctx.Queue()
    shares = [count // WORKERS + (1 if i < count % WORKERS else 0) for i in range(WORKERS)]
    procs = [ctx.Process(target=opener, args=(port, path, n, barrier, results, done)) for n in shares]
    for p in procs:
        p.start()
    barrier.wait()
    times, errors = [], 0
    for _ in procs:
        t, e = results.get(timeout=300)
        times += t
        errors += e
    measured = measure() if measure else None
    done.set()
    for p in procs:
        p.join(60)
    return times, errors, measured


def lone_first_frame(port, path):
    s = Socket(port, path)
    s.wait_for(MARKER)
    ms = (time.monotonic() - s.began) * 1000
    s.sock.close()
    return ms


def key_to_frame(port, path, count=40):
    """ms from a key to its frame in an open session (READ's page and back)."""
    s = Socket(port, path)
    for key, marker in ((b"", MARKER), (b"2", b"INDEX of CONTENTS"), (b"i", b"Press Any Key"), (b"x", b"OPY TO OTHER DRIVE")):
        since = len(s.payload)
        if key:
            s.send(key)
        s.wait_for(marker, since)
    times = []
    for i in range(count):
        key, marker = (b"r", b"SELECT ITEM TO BE READ") if i % 2 == 0 else (b"b", b"OPY TO OTHER DRIVE")
        since, began = len(s.payload), time.monotonic()
        s.send(key)
        s.wait_for(marker, since)
        times.append((time.monotonic() - began) * 1000)
    s.sock.close()
    return times


# --- memory ------------------------------------------------------------------

def memory_of(pid):
    """(RSS, PSS) in KiB, or None once it has gone."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            text = f.read()
        return (int(re.search(r"^Rss:\s+(\d+)", text, re.M).group(1)), int(re.search(r"^Pss:\s+(\d+)", text, re.M).group(1)))
    except (OSError, AttributeError):
        return None


def name_of(pid):
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid))
    except OSError:
        return "?"


def children():
    """Parent PID -> its children's PIDs, machine-wide."""
    tree = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            tree.setdefault(ppid, []).append(int(entry))
    return tree


def below(tree, pid):
    out, todo = [], list(tree.get(pid, []))
    while todo:
        p = todo.pop()
        out.append(p)
        todo += tree.get(p, [])
    return out


def sessions_memory(server_pid):
    """Each session (a child of the server and all below it): its processes'
    names with (RSS, PSS)."""
    tree = children()
    sessions = []
    for child in tree.get(server_pid, []):
        procs = [(name_of(p), memory_of(p)) for p in [child] + below(tree, child)]
        procs = [(n, m) for n, m in procs if m]
        if any(n == "qzv" for n, _ in procs):
            sessions.append(procs)
    return sessions


def summary(sessions, server_growth_kib, count):
    """Medians per session: every process's RSS and PSS, the total PSS with
    the server's share, and that against qzv's own PSS."""
    share = server_growth_kib / count
    totals = sorted(sum(m[1] for _, m in s) + share for s in sessions)
    qzv_pss = sorted(sum(m[1] for n, m in s if n == "qzv") for s in sessions)
    kinds = {}
    for s in sessions:
        for n, m in s:
            kinds.setdefault(n, []).append(m)
    parts = ", ".join("%s RSS %d PSS %d" % (n, statistics.median(r for r, _ in ms), statistics.median(p for _, p in ms))
                      for n, ms in sorted(kinds.items()))
    total, own = statistics.median(totals), statistics.median(qzv_pss)
    return total, own, parts, share


# --- the servers -------------------------------------------------------------

def wait_port(port, proc):
    for _ in range(400):
        if proc.poll() is not None:
            raise SystemExit("a server exited at its start")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise SystemExit("a server never listened")


def raise_descriptors():
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def start_qzv_web(work, port):
    argv = [os.path.join(build, "bin", "qzv-web"), "--listen", "127.0.0.1:%d" % port, "--kit", KIT,
            "--work", os.path.join(work, "sessions"), "--sessions", str(max(BURSTS) + 8), "--idle", "600",
            "--per-address", "0",  # every client is on 127.0.0.1
            "--cups", "off"]  # websocketd's qzv prints nowhere either
    if os.geteuid() == 0:
        argv += ["--user", "nobody"]
    log = open(os.path.join(work, "qzv-web.log"), "w")
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log, preexec_fn=raise_descriptors)
    wait_port(port, proc)
    return proc


def start_websocketd(work, port):
    # script gives qzv a pty of 80 x 25; the shell it runs execs qzv.
    argv = ["websocketd", "--port", str(port), "--address", "127.0.0.1", "--binary", "--loglevel", "error",
            "--passenv", "PATH,TERM,LANG", "--", "script", "-qfc", "stty rows 25 cols 80; exec " + QZV, "/dev/null"]
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "SHELL": "/bin/sh"}
    log = open(os.path.join(work, "websocketd.log"), "w")
    proc = subprocess.Popen(argv, cwd=KIT, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                            preexec_fn=raise_descriptors)
    wait_port(port, proc)
    return proc


def until_gone(server_pid, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not any(name_of(p) == "qzv" for p in below(children(), server_pid)):
            return
        time.sleep(0.1)


# --- the floor: qzv on local ptys, all at once ------------------------------

def floor_worker(count, barrier, results):
    barrier.wait()
    started = []
    for _ in range(count):
        began = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(KIT)
            os.execve(QZV, [QZV], {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"})
        import fcntl
        import termios
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 400, 640))
        started.append((pid, fd, began, bytearray()))
    times, waiting = [], {fd: (pid, began, buf) for pid, fd, began, buf in started}
    deadline = time.monotonic() + 60
    while waiting and time.monotonic() < deadline:
        for fd in select.select(list(waiting), [], [], 1)[0]:
            pid, began, buf = waiting[fd]
            try:
                buf += os.read(fd, 65536)
            except OSError:
                del waiting[fd]
                continue
            if MARKER in buf:
                times.append((time.monotonic() - began) * 1000)
                del waiting[fd]
    for pid, fd, _, _ in started:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
    results.put(times)


def floor(count):
    ctx = multiprocessing.get_context("fork")
    barrier, results = ctx.Barrier(WORKERS + 1), ctx.Queue()
    shares = [count // WORKERS + (1 if i < count % WORKERS else 0) for i in range(WORKERS)]
    procs = [ctx.Process(target=floor_worker, args=(n, barrier, results)) for n in shares]
    for p in procs:
        p.start()
    barrier.wait()
    times = []
    for _ in procs:
        times += results.get(timeout=120)
    for p in procs:
        p.join(30)
    return times


def main():
    if not shutil.which("websocketd"):
        raise SystemExit("bench/web/compare.py: websocketd is not installed (scripts/setup --bench)")
    raise_descriptors()
    work = tempfile.mkdtemp(prefix="qzv-web-compare-", dir="/tmp")
    os.chmod(work, 0o711)
    ours_port, theirs_port = free_port(), free_port()
    ours = start_qzv_web(work, ours_port)
    theirs = start_websocketd(work, theirs_port)
    servers = {"qzv-web": (ours, ours_port, lambda: "/session?t=%s&px=640x400" % os.urandom(16).hex()),
               "websocketd": (theirs, theirs_port, lambda: "/")}
    try:
        lone = {name: [] for name in servers}
        for _ in range(lone_runs):
            for name, (proc, port, path) in servers.items():
                lone[name].append(lone_first_frame(port, path()))
                until_gone(proc.pid)
        keys = {name: key_to_frame(port, path()) for name, (proc, port, path) in servers.items()}
        for name, (proc, port, path) in servers.items():
            until_gone(proc.pid)

        bursts, memory = {}, {}
        for count in BURSTS:
            bursts[("floor", count)] = (floor(count), 0)
            for name, (proc, port, path) in servers.items():
                before = memory_of(proc.pid)[1]

                def measure(pid=proc.pid, before=before):
                    time.sleep(1)  # the last frames written, every process settled
                    return sessions_memory(pid), memory_of(pid)[1] - before

                times, errors, measured = burst(port, "/" if name == "websocketd" else None, count, measure)
                bursts[(name, count)] = (times, errors)
                if count == BURSTS[0]:
                    memory[name] = summary(measured[0], measured[1], count)
                until_gone(proc.pid, 120)
    finally:
        for proc in (ours, theirs):
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(30)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(work, ignore_errors=True)

    print("qzv-web beside websocketd (qzv through script -qfc for a pty), the same kit; ms unless said")
    print("%-34s %10s %10s %10s" % ("", "qzv-web", "websocketd", "floor"))
    print("%-34s %10.1f %10.1f" % ("lone session, first frame (median)", statistics.median(lone["qzv-web"]),
                                    statistics.median(lone["websocketd"])))
    for count in BURSTS:
        row = []
        for name in ("qzv-web", "websocketd", "floor"):
            times, errors = bursts[(name, count)]
            row.append((statistics.median(times) if times else 0, percentile(times, 99) if times else 0, errors))
        print("%-34s %10.1f %10.1f %10.1f" % ("%d at once, first frame median" % count, row[0][0], row[1][0], row[2][0]))
        print("%-34s %10.1f %10.1f %10.1f" % ("%d at once, first frame p99" % count, row[0][1], row[1][1], row[2][1]))
        print("%-34s %10d %10d %10d" % ("%d at once, sessions that failed" % count, row[0][2], row[1][2], row[2][2]))
    print("%-34s %10.2f %10.2f" % ("key->frame (median)", statistics.median(keys["qzv-web"]), statistics.median(keys["websocketd"])))
    print("%-34s %10.2f %10.2f" % ("key->frame (p99)", percentile(keys["qzv-web"], 99), percentile(keys["websocketd"], 99)))
    print()
    print("memory per session, %d open (KiB, medians)" % BURSTS[0])
    for name in servers:
        total, own, parts, share = memory[name]
        print("  %-10s PSS %5.0f in all with %.0f of the server's growth: %.2fx its qzv's own PSS (%.0f); processes: %s"
              % (name, total, share, total / own if own else 0, own, parts))
    print()
    lone_floor = statistics.median(floor(1) + floor(1) + floor(1))
    print("ratios")
    print("  lone first frame to qzv on a local pty (%.1f ms): qzv-web %.2fx, websocketd %.2fx"
          % (lone_floor, statistics.median(lone["qzv-web"]) / lone_floor, statistics.median(lone["websocketd"]) / lone_floor))
    for count in BURSTS:
        f = percentile(bursts[("floor", count)][0], 99)
        ours_p99, theirs_p99 = percentile(bursts[("qzv-web", count)][0], 99), percentile(bursts[("websocketd", count)][0], 99)
        print("  %d at once, p99 to the burst floor's p99 (%.1f ms): qzv-web %.2fx, websocketd %.2fx"
              % (count, f, ours_p99 / f, theirs_p99 / f))


if __name__ == "__main__":
    main()
