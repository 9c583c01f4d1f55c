"""Two qzv-web started as root with the same --uid-base: their sessions run
under distinct user IDs, none that another process already runs as, and the
lock files that keep the IDs apart go when the servers stop."""
import os
import re
import subprocess
import sys

import webtest as w

BASE = 2000000000
LOCKS = "/run/qzv-web"

if os.geteuid() != 0:
    print("skipped: user IDs per session need root")
    sys.exit(77)


def uids_of(pid):
    with open("/proc/%d/status" % pid) as f:
        return {int(n) for n in re.search(r"^Uid:\s+(.*)$", f.read(), re.M).group(1).split()}


def session_uids(server):
    """The one user ID all processes of the server's one session run as."""
    pids = w.wait_until("the session's qzv", lambda: w.programs_of(server.sessions_dir(), "qzv"))
    found = set()
    for pid in w.processes_of(server.sessions_dir()):
        try:
            found |= uids_of(pid)
        except (OSError, AttributeError):
            pass  # ended meanwhile
    if len(found) != 1:
        w.fail("the session of %s runs as %s (qzv %s)" % (server.folder, found, pids))
    return found.pop()


with w.Work() as work:
    # Something else already runs as the first ID of the range: no session
    # may join it.
    squatter = subprocess.Popen(["/bin/sleep", "300"], user=BASE, group=65534, extra_groups=[],
                                stdin=subprocess.DEVNULL)

    def stop_squatter():
        squatter.kill()
        squatter.wait()
    work.cleanups.append(stop_squatter)

    servers = [w.Server(work, name="a"), w.Server(work, name="b")]
    visitors = []
    for server in servers:
        v = w.Visitor(server.port)
        v.wait_screen("NO GRAPHICS")
        visitors.append(v)
    uids = [session_uids(s) for s in servers]
    if uids[0] == uids[1]:
        w.fail("both servers run a session as user ID %d" % uids[0])
    for uid in uids:
        if uid == BASE or uid < BASE or uid == 0:
            w.fail("a session runs as user ID %d (base %d, another process runs as it)" % (uid, BASE))
        if not os.path.exists(os.path.join(LOCKS, "uid-%d.lock" % uid)):
            w.fail("no lock file holds user ID %d: %s" % (uid, os.listdir(LOCKS)))

    # The first session ends: its ID is free again, and its lock file goes.
    visitors[0].close()
    w.wait_until("the first session to end", lambda: not servers[0].session_folders())
    w.wait_until("its lock file to go", lambda: not os.path.exists(os.path.join(LOCKS, "uid-%d.lock" % uids[0])))

    for v in visitors[1:]:
        v.close()
    for server in servers:
        server.stop()
    if os.path.exists(os.path.join(LOCKS, "uid-%d.lock" % uids[1])):
        w.fail("a stopped server left its lock file")
print("ok")
