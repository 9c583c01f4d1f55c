"""Processes that start as the first IDs of the range after the server
looked at the machine's processes: the session's first process finds each
one taken, the server gives the session the next free ID (its folder with
it), and the session works in full (a copy lands on its drive)."""
import os
import random
import subprocess
import sys

import webtest as w

if os.geteuid() != 0:
    print("skipped: user IDs per session need root")
    sys.exit(77)

# A range of its own, clear of other servers and runs.
BASE = 2100000000 + random.randrange(0, 10000000) * 8


with w.Work() as work:
    server = w.Server(work, "--uid-base", str(BASE))
    TAKEN = 4
    for uid in range(BASE, BASE + TAKEN):
        squatter = subprocess.Popen(["/bin/sleep", "300"], user=uid, group=65534, extra_groups=[],
                                    stdin=subprocess.DEVNULL)
        work.cleanups.append(lambda s=squatter: (s.kill(), s.wait()))
        w.wait_until("a squatter to run as its ID", lambda s=squatter, u=uid: w.status_field(s.pid, "Uid") == u)

    v = w.Visitor(server.port)
    w.walk_to_page_one(v)
    qzv = [w.the_qzv(server)]
    if len(qzv) != 1 or w.status_field(qzv[0], "Uid") != BASE + TAKEN:
        w.fail("the session runs as %s, not the first free ID %d" % ([w.status_field(p, "Uid") for p in qzv], BASE + TAKEN))
    if "user ID %d is in use" % (BASE + TAKEN - 1) not in server.text():
        w.fail("the log does not say why the IDs were passed over:\n" + server.text())
    # Its folder is its new user's: the copy lands.
    v.send_keys("c")
    v.wait_screen("Which drive")
    v.send_keys("1")
    v.wait_screen("SELECT ITEM TO BE COPIED")
    v.send_keys("a")
    copied = v.wait_message("file")
    if server.get(copied["url"])[0] != 200:
        w.fail("the copy is not offered")
    v.close()
    w.wait_until("the session to end", lambda: not server.session_folders())

print("ok")
