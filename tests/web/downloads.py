"""Downloads: one offer per file name (a file written again is offered anew
and its old URL no longer answers), and a large file sent to many slow
clients at once from the file itself, not from a copy in memory each."""
import os
import socket

import webtest as w


with w.Work() as work:
    server = w.Server(work, "--file-size", "16")
    v = w.Visitor(server.port)
    w.walk_to_page_one(v)
    drive_b = os.path.join(server.sessions_dir(), server.session_folders()[0], "drive-b")

    # The same name written twice: the newest content under a new URL only.
    for content in (b"first\n", b"second\n"):
        with open(os.path.join(drive_b, ".n"), "wb") as f:
            f.write(content)
        os.rename(os.path.join(drive_b, ".n"), os.path.join(drive_b, "note"))
        v.wait_for("the offer of %r" % content, lambda: len(v.files("B:")) == (1 if content == b"first\n" else 2))
    old, new = v.files("B:")
    if server.get(old["url"])[0] != 404 or server.get(new["url"]) != (200, b"second\n"):
        w.fail("the old URL: %s, the new one: %s" % (server.get(old["url"]), server.get(new["url"])))

    # 30 clients that each take a byte of a 15 MiB file and no more.
    with open(os.path.join(drive_b, ".big"), "wb") as f:
        f.write(os.urandom(15 * 1024 * 1024))
    os.rename(os.path.join(drive_b, ".big"), os.path.join(drive_b, "big"))
    v.wait_for("the offer of the large file", lambda: any(f["name"] == "big" for f in v.files("B:")))
    url = [f for f in v.files("B:") if f["name"] == "big"][0]["url"]
    before = w.status_field(server.proc.pid, "VmRSS")
    slow = []
    for i in range(30):
        s = socket.create_connection(("127.0.0.1", server.port), source_address=("127.0.3.%d" % (i + 2), 0))
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % url).encode())
        if not s.recv(1):
            w.fail("no answer to a download")
        slow.append(s)
    grown = w.status_field(server.proc.pid, "VmRSS") - before
    if grown > 64 * 1024:
        w.fail("the server grew by %d KiB for 30 slow downloads of a 15 MiB file" % grown)
    for s in slow:
        s.close()
    v.close()
    print("ok")
