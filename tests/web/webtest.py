"""Shared by the qzv-web tests: a server of their own on a free port in a
temporary folder, a private print service, headless Chromium, and a small
WebSocket client that reads what a session sends."""
import base64
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

BIN = os.environ.get("QZV_BIN", "")
BIN_DIR = os.path.dirname(BIN)
DEMO = os.environ.get("QZV_DEMO", "")
TESTLIB = os.environ.get("QZV_TESTLIB", "")
SOURCE = os.environ.get("QZV_SOURCE", "")
SANITIZED = os.environ.get("QZV_SANITIZED") == "1"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_until(what, condition, timeout=20.0, interval=0.05):
    """Polls `condition` until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(interval)


class Work:
    """A temporary folder, removed with everything started in it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="qzv-web-test-", dir="/tmp")
        os.chmod(self.dir, 0o711)
        self.cleanups = []
        self.qzv = None  # the qzv of root's sessions, once looked for

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for cleanup in reversed(self.cleanups):
            try:
                cleanup()
            except Exception as e:  # keep cleaning
                print("cleanup: %s" % e, file=sys.stderr)
        # A killed server leaves its sessions' own file systems mounted (the
        # next start on its work folder would remove them).
        with open("/proc/self/mounts") as f:
            inside = [line.split()[1] for line in f if line.split()[1].startswith(self.dir + "/")]
        for mount in sorted(inside, reverse=True):
            subprocess.run(["umount", "-l", mount], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def path(self, *parts):
        return os.path.join(self.dir, *parts)


def start_printing(work):
    """The private print service of tests/lib/cups-private.sh, with the text
    filter that qzv-web's printer model names; its socket."""
    folder = work.path("cups")
    text_filter = os.path.join(os.path.dirname(BIN_DIR), "libexec", "qzv", "qzvtext")
    script = 'source "$1/cups-private.sh" && cups_private_start "$2" "$3" >/dev/null && echo "$CUPS_SERVER"'
    out = subprocess.run(["bash", "-c", script, "-", TESTLIB, folder, text_filter], capture_output=True, text=True)
    if out.returncode != 0:
        fail("private print service: " + out.stderr)
    # Its filters run as "lp" under root and must reach their folder; its
    # socket stays in a folder of its own that only the server may enter.
    os.chmod(folder, 0o711)

    def stop():
        subprocess.run(["bash", "-c", 'source "$1/cups-private.sh" && cups_private_stop "$2"', "-", TESTLIB, folder])

    work.cleanups.append(stop)
    return out.stdout.strip()


def expect_pdf_text(pdf, text):
    """Fails unless the PDF holds the lines of `text` where the printer sets them."""
    out = subprocess.run(["python3", os.path.join(TESTLIB, "pdf-lines.py"), pdf], input=text, capture_output=True,
                         text=True)
    if out.returncode != 0:
        fail("the PDF is not laid out as the release is:\n" + out.stderr[-3000:])


def sessions_qzv(work):
    """The qzv that sessions run as `nobody` can reach: the build's, or a copy
    staged in /tmp when the build lies in a folder only root may enter."""
    build = os.path.dirname(BIN_DIR)
    tree = subprocess.run(["bash", "-c", 'source "$1"; stage_for_user nobody "$2"', "stage",
                           os.path.join(TESTLIB, "stage.sh"), build],
                          capture_output=True, text=True)
    if tree.returncode != 0:
        fail("no qzv the sessions can run: " + tree.stderr)
    tree = tree.stdout.strip()
    if tree != build:
        work.cleanups.append(lambda: shutil.rmtree(tree, ignore_errors=True))
    return os.path.join(tree, "bin", "qzv")


class Server:
    """qzv-web on a free port of 127.0.0.1, its log in the work folder;
    printing to `cups`, or to a print service of its own, or not at all."""

    def __init__(self, work, *args, name="server", cups=None, own_printing=False, program=None, preexec=None):
        self.work = work
        self.folder = work.path(name)
        os.makedirs(self.folder, exist_ok=True)
        self.log_path = os.path.join(self.folder, "log")
        argv = [program or os.path.join(BIN_DIR, "qzv-web"), "--listen", "127.0.0.1:0", "--kit", os.path.join(DEMO, "kit"),
                "--work", os.path.join(self.folder, "sessions")]
        if cups:
            argv += ["--cups", cups]
        elif not own_printing:
            argv += ["--cups", "off"]
        if os.geteuid() == 0:
            if not work.qzv:
                work.qzv = sessions_qzv(work)
            argv += ["--user", "nobody", "--qzv", work.qzv]
        if SANITIZED:
            argv += ["--memory", "0"]
        argv += list(args)
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log, preexec_fn=preexec)
        work.cleanups.append(self.stop)
        found = wait_until("qzv-web to listen", self._port, 20)
        self.port = int(found)
        self.base = "http://127.0.0.1:%d" % self.port

    def _port(self):
        if self.proc.poll() is not None:
            fail("qzv-web exited with %s:\n%s" % (self.proc.returncode, self.text()))
        m = re.search(r"listening on http://[^:]+:(\d+)/", self.text())
        return m.group(1) if m else None

    def text(self):
        with open(self.log_path) as f:
            return f.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()

    def sessions_dir(self):
        return os.path.join(self.folder, "sessions")

    def session_folders(self):
        """The folders of running sessions (not the files kept after one, nor
        the print folder of the server's beside each)."""
        return sorted(f for f in os.listdir(self.sessions_dir()) if f.startswith("s-"))

    def kept_folders(self):
        return sorted(f for f in os.listdir(self.sessions_dir()) if f.startswith("kept-"))

    def get(self, path):
        """GET path: (status, body)."""
        return get(self.base + path)


def get(url):
    """GET url: (status, body)."""
    try:
        with urllib.request.urlopen(url, timeout=10) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


# --- the browser ------------------------------------------------------------

def chromium(work, name="chromium"):
    """Headless Chromium under chromedriver, a fresh profile of its own."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1400,900", "--user-data-dir=" + work.path(name + "-profile")):
        options.add_argument(flag)
    # Chromium's own sandbox cannot run as root.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(executable_path="/usr/bin/chromedriver", log_output=work.path(name + "-driver.log")) \
        if "log_output" in Service.__init__.__code__.co_varnames else \
        Service(executable_path="/usr/bin/chromedriver", log_path=work.path(name + "-driver.log"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(20)
    work.cleanups.append(driver.quit)
    return driver


SCREEN_JS = """
const rows = Array.from(document.querySelectorAll('.xterm-rows > div'));
return rows.map(r => r.textContent.replace(/\\u00a0/g, ' ').replace(/\\s+$/, ''));
"""


def screen(driver):
    """The page's terminal, row by row, as its document holds it."""
    return driver.execute_script(SCREEN_JS)


def wait_screen(driver, text, timeout=20.0):
    """Waits until the page's screen shows `text`; gives the screen."""
    def shown():
        rows = screen(driver)
        return rows if any(text in r for r in rows) else None
    deadline = time.monotonic() + timeout
    while True:
        rows = shown()
        if rows:
            return rows
        if time.monotonic() > deadline:
            fail("the page never showed %r; it shows:\n%s" % (text, "\n".join(screen(driver))))
        time.sleep(0.05)


def keys(driver, text):
    """Types into the page's terminal as a person would."""
    from selenium.webdriver.common.by import By
    driver.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea").send_keys(text)


def walk(driver, steps):
    """Each (key, text) in turn: the key typed, then the text awaited on the page."""
    for key, text in steps:
        keys(driver, key)
        wait_screen(driver, text)


def keys_until(driver, key, text, timeout=60):
    """The key typed again and again until the page shows the text."""
    wait_until("%r on the page" % text,
               lambda: keys(driver, key) or any(text in r for r in screen(driver)), timeout=timeout, interval=0.5)


def downloads(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('a.download')).map(a => [a.dataset.kind, a.download, a.getAttribute('href')]);")


def fetch_in_page(driver, url):
    """The bytes of `url` as the page itself fetches them."""
    b64 = driver.execute_async_script("""
const done = arguments[arguments.length - 1];
fetch(arguments[0]).then(r => r.ok ? r.arrayBuffer() : Promise.reject(r.status)).then(b => {
  let s = ''; new Uint8Array(b).forEach(c => s += String.fromCharCode(c)); done(btoa(s));
}).catch(e => done('ERROR ' + e));""", url)
    if b64.startswith("ERROR"):
        fail("the page could not fetch %s: %s" % (url, b64))
    return base64.b64decode(b64)


# --- a WebSocket client of our own ------------------------------------------

class Refused(Exception):
    def __init__(self, status, body):
        super().__init__("refused: %s" % status)
        self.status = status
        self.body = body


class Visitor:
    """One session over a bare WebSocket: keys in, the terminal's bytes
    into a screen model (pyte), the server's messages kept in order."""

    def __init__(self, port, token=None, origin=None, host=None, path=None, timeout=10):
        import pyte
        self.port = port
        self.token = token or os.urandom(16).hex()
        host = host or "127.0.0.1:%d" % port
        origin = origin if origin is not None else "http://" + host
        path = path or "/session?t=%s&px=640x400" % self.token
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = ["GET %s HTTP/1.1" % path, "Host: " + host, "Upgrade: websocket", "Connection: Upgrade",
                 "Sec-WebSocket-Key: " + key, "Sec-WebSocket-Version: 13"]
        if origin:
            lines.append("Origin: " + origin)
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                self.sock.close()
                raise Refused(0, head)
            head += chunk
        head, self.pending = head.split(b"\r\n\r\n", 1)
        status = int(head.split(b" ")[1])
        if status != 101:
            self.sock.close()
            raise Refused(status, head)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = bytearray()
        self.messages = []
        self.closed = False

    def _more(self):
        """More bytes into the pending buffer; a timeout leaves it whole."""
        chunk = self.sock.recv(65536)
        if not chunk:
            raise EOFError
        self.pending += chunk

    def _next_frame(self):
        """(opcode, payload) of the next whole frame, reading as needed."""
        while True:
            p = self.pending
            if len(p) >= 2:
                n, at = p[1] & 0x7F, 2
                if n == 126 and len(p) >= 4:
                    n, at = struct.unpack(">H", p[2:4])[0], 4
                elif n == 127 and len(p) >= 10:
                    n, at = struct.unpack(">Q", p[2:10])[0], 10
                if (p[1] & 0x7F) < 126 or at > 2:
                    if len(p) >= at + n:
                        self.pending = p[at + n:]
                        return p[0] & 0x0F, p[at:at + n]
            self._more()

    def _frame(self, opcode, payload):
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x80 | opcode])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(head + mask + masked)

    def send_keys(self, keys):
        self._frame(2, keys.encode() if isinstance(keys, str) else keys)

    def send_text(self, text):
        self._frame(1, text.encode())

    def receive(self):
        """One message from the server; False once the socket has closed."""
        if self.closed:
            return False
        try:
            opcode, payload = self._next_frame()
        except socket.timeout:
            raise
        except (EOFError, OSError):
            self.closed = True
            return False
        if opcode == 2 or opcode == 0:
            self.raw += payload
            self.stream.feed(payload)
        elif opcode == 1:
            self.messages.append(json.loads(payload.decode()))
        elif opcode == 9:
            self._frame(10, payload)
        elif opcode == 8:
            self.closed = True
            try:
                self._frame(8, payload[:2])
            except OSError:
                pass
            return False
        return True

    def rows(self):
        return [r.rstrip() for r in self.screen.display]

    def shows(self, text):
        return any(text in r for r in self.rows())

    def wait_screen(self, text, timeout=20.0):
        deadline = time.monotonic() + timeout
        self.sock.settimeout(0.5)
        while True:
            # The screen is looked at once all that has come is taken in.
            if not self.pending and self.shows(text):
                return
            if time.monotonic() > deadline:
                fail("session never showed %r; it shows:\n%s" % (text, "\n".join(self.rows())))
            try:
                if not self.receive():
                    fail("session closed before it showed %r:\n%s" % (text, "\n".join(self.rows())))
            except socket.timeout:
                pass

    def wait_message(self, kind, timeout=20.0):
        deadline = time.monotonic() + timeout
        self.sock.settimeout(0.5)
        while True:
            for m in self.messages:
                if m.get("t") == kind:
                    return m
            if time.monotonic() > deadline:
                fail("no %r message came; messages: %s" % (kind, self.messages))
            try:
                if not self.receive() and self.closed:
                    for m in self.messages:
                        if m.get("t") == kind:
                            return m
                    fail("socket closed with no %r message; messages: %s" % (kind, self.messages))  # noqa
            except socket.timeout:
                pass

    def wait_for(self, what, condition, timeout=30.0):
        """Takes in what comes until `condition()` holds."""
        deadline = time.monotonic() + timeout
        self.sock.settimeout(0.2)
        while not condition():
            if time.monotonic() > deadline:
                fail("timed out waiting for %s; messages: %s" % (what, self.messages))
            try:
                if not self.receive():
                    fail("socket closed before %s; messages: %s" % (what, self.messages))
            except socket.timeout:
                pass

    def wait_file(self, kind, timeout=30.0):
        """The first offer of a file of `kind` ("print", "B:", "C:")."""
        self.wait_for("a %s file" % kind, lambda: self.files(kind), timeout)
        return self.files(kind)[0]

    def wait_closed(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        self.sock.settimeout(0.5)
        while not self.closed:
            if time.monotonic() > deadline:
                fail("the socket stayed open")
            try:
                self.receive()
            except socket.timeout:
                pass

    def files(self, kind=None):
        return [m for m in self.messages if m.get("t") == "file" and (kind is None or m["kind"] == kind)]

    def close(self):
        try:
            self._frame(8, struct.pack(">H", 1000))
        except OSError:
            pass
        self.sock.close()


def walk_to_page_one(v):
    """From the start screen, with no logo show, to catalogue page 1."""
    v.wait_screen("NO GRAPHICS - if you can't display graphics")
    v.send_keys("2")
    v.wait_screen("INDEX of CONTENTS")
    v.send_keys("i")
    v.wait_screen("Press Any Key To Continue")
    v.send_keys("x")
    v.wait_screen("OPY TO OTHER DRIVE")


def status_field(pid, name):
    """The first number of the field `name` of /proc/PID/status (Uid: the
    real user ID, VmRSS: the resident KiB)."""
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^%s:\s+(\d+)" % name, f.read(), re.M).group(1))


def program_of(pid):
    """The file name of the program process `pid` runs; "" once it ended."""
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid))
    except OSError:
        return ""


def programs_of(folder, name):
    """PIDs of the processes in `folder` (as processes_of) that run `name`;
    one that ends while they are looked at is passed over."""
    return [p for p in processes_of(folder) if program_of(p) == name]


def the_qzv(server, folder=None):
    """The PID of the one qzv in the server's sessions (or in `folder`)."""
    def one():
        found = programs_of(folder or server.sessions_dir(), "qzv")
        return found[0] if len(found) == 1 else None

    # A qzv's child is a qzv too for a moment, between its fork and exec.
    return wait_until("one qzv in the session", one, timeout=10)


def in_session(pid, script, env=None):
    """Runs the shell `script` as the session of process `pid` would: as its
    user, in its namespaces (its sandbox, when it has one), in its folder;
    as root only. Gives the finished process (its output as text)."""
    st = os.stat("/proc/%d" % pid)
    with open("/proc/%d/environ" % pid, "rb") as f:
        own = dict(e.split("=", 1) for e in f.read().decode().split("\0") if "=" in e)
    own.update(env or {})
    folder = os.path.dirname(os.readlink("/proc/%d/cwd" % pid))
    argv = ["nsenter", "-t", str(pid), "-a", "-S", str(st.st_uid), "-G", str(st.st_gid), "--",
            "sh", "-c", 'cd "$1" && shift && eval "$1"', "-", folder, script]
    return subprocess.run(argv, env=own, capture_output=True, text=True, timeout=60)


def processes_of(folder):
    """PIDs of processes whose working folder lies in `folder`."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            cwd = os.readlink("/proc/%s/cwd" % pid)
        except OSError:
            continue
        if cwd.startswith(folder):
            found.append(int(pid))
    return found


# --- touch, screen readers and accessibility checks -------------------------

def emulate(driver, width, height, ratio=1, touch=False):
    """The page as a device of that size shows it, touch or not."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": touch})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})


def tap(driver, css, what=None):
    """A finger's tap at the middle of the first element `css` finds, once
    it is on the page."""
    def centre():
        return driver.execute_script("""
const e = document.querySelector(arguments[0]);
if (!e || !e.getClientRects().length) return null;
const r = e.getBoundingClientRect();
return [r.left + r.width / 2, r.top + r.height / 2];""", css)
    x, y = wait_until("%s to tap" % (what or css), centre)
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def tap_key(driver, key):
    """Taps the place on the screen that stands for `key` (a key box, a
    "Q -" line, a title)."""
    tap(driver, '#hotspots .spot[data-key="%s"]' % key, "the screen's %s" % key)


# Every text the live region gave out, from the page's start: a screen
# reader would say each of them.
LISTEN_JS = """
window.qzvHeard = [];
new MutationObserver(() => {
  const t = document.getElementById('announce').textContent;
  if (t) window.qzvHeard.push(t);
}).observe(document.getElementById('announce'), {childList: true, subtree: true, characterData: true});
"""


def listen(driver):
    driver.execute_script(LISTEN_JS)


def heard(driver):
    return driver.execute_script("return window.qzvHeard.slice()")


def ax_texts(driver):
    """The names of the accessibility tree's nodes in document order, as
    Chromium gives them to a screen reader; ignored nodes left out."""
    tree = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    return [n["name"]["value"] for n in tree
            if not n.get("ignored") and n.get("name", {}).get("value") and n.get("role", {}).get("value") != "RootWebArea"]


def in_order(texts, phrases):
    """True when each phrase is found in `texts` (a list of strings), each
    after the one before."""
    at, start = 0, 0
    for phrase in phrases:
        while at < len(texts):
            found = texts[at].find(phrase, start)
            if found >= 0:
                start = found + len(phrase)
                break
            at, start = at + 1, 0
        if at == len(texts):
            return False
    return True


AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"]


def axe(driver, where):
    """Runs axe-core on the page; fails on any violation of WCAG 2.2 A or AA."""
    if not driver.execute_script("return !!window.axe"):
        with open(os.environ["QZV_AXE"]) as f:
            driver.execute_script(f.read())
    result = driver.execute_async_script("""
const done = arguments[arguments.length - 1];
axe.run(document, {runOnly: {type: 'tag', values: arguments[0]}, resultTypes: ['violations']})
  .then(r => done(r.violations.map(v => [v.id, v.help, v.nodes.slice(0, 3).map(n => n.html.slice(0, 120))])))
  .catch(e => done([['axe failed', String(e), []]]));""", AXE_TAGS)
    if result:
        fail("%s: axe-core finds %s" % (where, json.dumps(result, indent=1)))
