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

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for cleanup in reversed(self.cleanups):
            try:
                cleanup()
            except Exception as e:  # keep cleaning
                print("cleanup: %s" % e, file=sys.stderr)
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def path(self, *parts):
        return os.path.join(self.dir, *parts)


def start_printing(work):
    """The private print service of tests/lib/cups-private.sh; its socket."""
    folder = work.path("cups")
    script = 'source "$1/cups-private.sh" && cups_private_start "$2" >/dev/null && echo "$CUPS_SERVER"'
    out = subprocess.run(["bash", "-c", script, "-", TESTLIB, folder], capture_output=True, text=True)
    if out.returncode != 0:
        fail("private print service: " + out.stderr)
    os.chmod(folder, 0o711)

    def stop():
        subprocess.run(["bash", "-c", 'source "$1/cups-private.sh" && cups_private_stop "$2"', "-", TESTLIB, folder])

    work.cleanups.append(stop)
    return out.stdout.strip()


class Server:
    """qzv-web on a free port of 127.0.0.1, its log in the work folder."""

    def __init__(self, work, *args, name="server", cups=None):
        self.work = work
        self.folder = work.path(name)
        os.makedirs(self.folder, exist_ok=True)
        self.log_path = os.path.join(self.folder, "log")
        argv = [os.path.join(BIN_DIR, "qzv-web"), "--listen", "127.0.0.1:0", "--kit", os.path.join(DEMO, "kit"),
                "--work", os.path.join(self.folder, "sessions")]
        if cups:
            argv += ["--cups", cups]
        if os.geteuid() == 0:
            argv += ["--user", "nobody"]
        if SANITIZED:
            argv += ["--memory", "0"]
        argv += list(args)
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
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
        return sorted(os.listdir(self.sessions_dir()))

    def get(self, path, origin=None):
        """GET path: (status, body)."""
        request = urllib.request.Request(self.base + path)
        try:
            with urllib.request.urlopen(request, timeout=10) as r:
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
