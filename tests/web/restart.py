"""SIGKILL of the server leaves its sessions' print queues in the scheduler
and, as root, their user IDs' lock files; the next start on the same work
folder removes both (and a queue of another work folder stays)."""
import os
import signal
import subprocess

import webtest as w

LOCKS = "/run/qzv-web"


def queues(cups):
    out = subprocess.run(["lpstat", "-v"], env=dict(os.environ, CUPS_SERVER=cups, LC_ALL="C"), capture_output=True,
                         text=True).stdout
    return sorted(l.split()[2].rstrip(":") for l in out.splitlines() if l.startswith("device for qzvweb-"))


def locks():
    """The lock files of this test's range of user IDs (other tests have theirs)."""
    return sorted(l for l in os.listdir(LOCKS) if l.startswith("uid-21000")) if os.path.isdir(LOCKS) else []


with w.Work() as work:
    cups = w.start_printing(work)
    # A queue of another server's, on another work folder.
    other = work.path("other")
    os.makedirs(other)
    subprocess.run(["/usr/sbin/lpadmin", "-p", "qzvweb-000000000000", "-E", "-v", "keep:" + other],
                   env=dict(os.environ, CUPS_SERVER=cups), check=True)
    server = w.Server(work, "--uid-base", "2100000000", cups=cups)
    visitors = [w.Visitor(server.port) for _ in range(2)]
    for v in visitors:
        v.wait_screen("NO GRAPHICS")
    w.wait_until("both sessions' queues", lambda: len(queues(cups)) == 3)
    if os.geteuid() == 0 and not locks():
        w.fail("the server holds no lock files for its sessions' user IDs")
    server.proc.send_signal(signal.SIGKILL)
    server.proc.wait(10)
    for v in visitors:
        v.sock.close()
    left = [q for q in queues(cups) if q != "qzvweb-000000000000"]
    if len(left) != 2:
        w.fail("the killed server's queues are not there to be removed: %s" % left)
    # (Its lock files are no longer held: a server of another test that
    # starts meanwhile may already remove them, so they are looked at
    # again only after the restart.)

    again = w.Server(work, "--uid-base", "2100000000", cups=cups)
    if queues(cups) != ["qzvweb-000000000000"]:
        w.fail("after the restart the queues are %s:\n%s" % (queues(cups), again.text()))
    if "removed 2 print queues" not in again.text():
        w.fail("the log does not say the queues went:\n" + again.text())
    if os.geteuid() == 0 and locks():
        w.fail("the killed server's lock files stayed: %s" % locks())
    v = w.Visitor(again.port)
    v.wait_screen("NO GRAPHICS")
    v.close()
    print("ok")
