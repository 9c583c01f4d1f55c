"""The files a session offered stay downloadable after it for the keep
time (--keep, and the end message says how long), as the server's own
(the session's folder goes at once); no more sessions' files are kept than
--sessions, so a visitor who starts session after session cannot pile them
up: the oldest go first."""
import webtest as w


def copy_and_quit(server):
    """A session that copies release A to drive B: and quits; its offer and
    its end message."""
    v = w.Visitor(server.port)
    w.walk_to_page_one(v)
    v.send_keys("c1a")
    copied = v.wait_message("file", timeout=30)
    v.send_keys("bq")
    end = v.wait_message("end")
    v.wait_closed()
    return copied, end


with w.Work() as work:
    server = w.Server(work, "--sessions", "1", "--keep", "60")
    first, end = copy_and_quit(server)
    if end.get("keep") != 60:
        w.fail("the end message does not say how long the files stay: %s" % end)
    w.wait_until("the session's folder to go", lambda: not server.session_folders())
    for url in (first["url"], first["original"]["url"]):
        status, _ = server.get(url)
        if status != 200:
            w.fail("after its session, %s gives %s" % (url, status))
    if len(server.kept_folders()) != 1:
        w.fail("not one folder of kept files: %s" % server.kept_folders())

    # A second session in the one place: its files are kept, the first's go.
    second, _ = copy_and_quit(server)
    w.wait_until("the first session's files to go", lambda: server.get(first["url"])[0] == 404)
    if server.get(first["original"]["url"])[0] != 404:
        w.fail("the first session's original bytes are still served")
    if server.get(second["url"])[0] != 200:
        w.fail("the second session's files went too")
    w.wait_until("one folder of kept files", lambda: len(server.kept_folders()) == 1)
    print("ok")
