"""Two visitors in two browsers at once: neither sees the other's screen,
prints or copies; the other's download names, guessed names and every
other path get 404; a foreign Origin is refused; beyond the session limit
the page says the kit is busy; a closed tab ends its session and removes
its folder while the other goes on."""
import os
import re

import webtest as w
from selenium.common.exceptions import WebDriverException

with w.Work() as work:
    cups = w.start_printing(work)
    server = w.Server(work, "--sessions", "2", cups=cups)
    a = w.chromium(work, "a")
    b = w.chromium(work, "b")
    for d in (a, b):
        d.get(server.base + "/")
        w.wait_screen(d, "NO GRAPHICS - if you can't display graphics")
    w.wait_until("two session folders", lambda: len(server.session_folders()) == 2)

    # A prints release A and copies release D to drive C:; B only browses.
    to_page_one = [("2", "INDEX of CONTENTS"), ("i", "Press Any Key"), ("x", "OPY TO OTHER DRIVE")]
    w.walk(a, to_page_one + [("p", "SELECT ITEM TO BE PRINTED")])
    w.keys(a, "a")
    w.wait_until("A's print", lambda: [x for x in w.downloads(a) if x[0] == "print"], timeout=30)
    w.walk(a, [("b", "OPY TO OTHER DRIVE"), ("c", "Which drive"), ("2", "SELECT ITEM TO BE COPIED")])
    w.keys(a, "d")
    w.wait_until("A's copy", lambda: [x for x in w.downloads(a) if x[0] == "C:"], timeout=30)
    a_screen = w.wait_screen(a, "Which drive")
    w.walk(b, to_page_one)

    if any("Which drive" in r for r in w.screen(b)) or w.downloads(b):
        w.fail("B sees A's screen or files: %s" % w.downloads(b))
    if w.screen(a) != a_screen:
        w.fail("A's screen changed with B's keys:\n" + "\n".join(w.screen(a)))

    # A's download names, asked for under any other session's token or name,
    # and guessed ones, are not there; A's own are.
    files = w.downloads(a)
    if len(files) != 2:
        w.fail("A is offered %s" % files)
    for kind, name, url in files:
        _, _, a_token, file_token, shown = url.split("/")
        status, _ = server.get(url)
        if status != 200:
            w.fail("A's own %s gives %s" % (url, status))
        for other in ("/files/%s/%s/%s" % (os.urandom(16).hex(), file_token, shown),
                      "/files/%s/%s/%s" % (a_token, os.urandom(16).hex(), shown),
                      "/files/%s/%s/other.pdf" % (a_token, file_token),
                      "/files/%s/%s" % (a_token, file_token)):
            status, _ = server.get(other)
            if status != 404:
                w.fail("%s gives %s, not 404" % (other, status))
    for path in ("/index.html", "/etc/passwd", "/xterm/", "/xterm/xterm.js.map", "/files/", "/../kit/prod.zip",
                 "/prod.zip", "/qzv-web.js/", "/favicon.ico/"):
        status, _ = server.get(path)
        if status != 404:
            w.fail("%s gives %s, not 404" % (path, status))
    for path in ("/", "/qzv-web.js", "/screen-keys.js", "/favicon.ico", "/xterm/xterm.js", "/xterm/addon-image.js"):
        status, _ = server.get(path)
        if status not in (200, 503):
            w.fail("%s gives %s" % (path, status))

    # A socket from another origin, or with no Origin at all, is refused.
    for origin in ("http://elsewhere.example", ""):
        try:
            w.Visitor(server.port, origin=origin).close()
            w.fail("a socket with Origin %r was taken" % origin)
        except w.Refused as e:
            if e.status != 403:
                w.fail("Origin %r: status %s, not 403" % (origin, e.status))

    # Both places taken: the page, a socket and a new tab all say busy.
    status, body = server.get("/")
    if status != 503 or b"busy" not in body:
        w.fail("GET / with every place taken: %s %r" % (status, body[:200]))
    third = w.Visitor(server.port)
    if third.wait_message("busy").get("sessions") != 2:
        w.fail("the busy message lacks the limit: %s" % third.messages)
    third.wait_closed()
    first_tab = b.current_window_handle
    b.switch_to.new_window("tab")
    b.get(server.base + "/xterm/xterm.css")  # the same origin, then the page in a second session
    b.execute_script("location.href = '/'")
    w.wait_until("the busy page in a new tab", lambda: "busy" in b.page_source)
    b.close()
    b.switch_to.window(first_tab)

    # B's tab closes (the page asks first): its session ends, its folder goes.
    asks = b.execute_script("const e = new Event('beforeunload', {cancelable: true});"
                            "window.dispatchEvent(e); return e.defaultPrevented;")
    if not asks:
        w.fail("the page would let a live session go without asking")
    b.switch_to.new_window("tab")
    keep = b.current_window_handle
    b.switch_to.window(first_tab)
    b.close()
    try:
        b.switch_to.alert.accept()
    except WebDriverException:
        pass  # headless Chromium closes it without the question
    b.switch_to.window(keep)
    w.wait_until("B's session to end", lambda: len(server.session_folders()) == 1)
    if len(re.findall(r"session \w+ end", server.text())) < 1:
        w.fail("no end line in the log:\n" + server.text())
    # A goes on.
    w.walk(a, [("b", "OPY TO OTHER DRIVE")])
    print("ok")
