"""Sessions that end while they are being prepared: the visitor leaves
right after the upgrade, while the folder is made or the program starts.
Each gives its place back (more of them than the server has places), its
folder goes, nothing of it stays running, and the next visitor gets a
session that works."""
import socket

import webtest as w

PLACES = 3

with w.Work() as work:
    server = w.Server(work, "--sessions", str(PLACES))
    for i in range(6 * PLACES):
        v = w.Visitor(server.port)
        if i % 2:
            # Gone at once: a reset, no closing handshake.
            v.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        v.sock.close()
        if i % PLACES == PLACES - 1:
            w.wait_until("the places to come back", lambda: not server.session_folders(), timeout=30)
    w.wait_until("every early session's folder to go", lambda: not server.session_folders(), timeout=30)
    w.wait_until("nothing of them to run",
                 lambda: not w.programs_of(work.dir, "qzv"), timeout=30)
    # Every place is free again: as many visitors as places get sessions that work.
    visitors = [w.Visitor(server.port) for _ in range(PLACES)]
    for v in visitors:
        w.walk_to_page_one(v)
    for v in visitors:
        v.close()
    w.wait_until("the sessions to end", lambda: not server.session_folders())
    ends = server.text().count(" end: ")
    if ends < 7 * PLACES:
        w.fail("not every session has its end line (%d):\n%s" % (ends, server.text()[-3000:]))
print("ok")
