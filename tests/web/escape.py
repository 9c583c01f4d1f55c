"""A session taken over by a bug, played from inside it as its own user
(in its namespaces, as root): a link put where its copies lie never makes
the server serve what the link names, a link put where prints might go
never makes root write there, and the print scheduler is out of its reach
(no queue listed, none removed, none added)."""
import os
import subprocess

import webtest as w

if os.geteuid() != 0:
    print("skipped: sessions run as users of their own only under root")
    raise SystemExit(77)


def lpstat(cups, *args):
    return subprocess.run(["lpstat"] + list(args), env=dict(os.environ, CUPS_SERVER=cups), capture_output=True,
                          text=True).stdout


with w.Work() as work:
    cups = w.start_printing(work)
    server = w.Server(work, cups=cups)
    # A folder and a file only root may read.
    secret = work.path("rootonly")
    os.makedirs(secret, mode=0o700)
    os.chmod(secret, 0o700)
    with open(os.path.join(secret, "prod1"), "w") as f:
        f.write("root only\n")
    os.chmod(os.path.join(secret, "prod1"), 0o600)

    visitor = w.Visitor(server.port)
    w.walk_to_page_one(visitor)
    pid = w.the_qzv(server)
    other = w.Visitor(server.port)
    w.walk_to_page_one(other)
    w.wait_until("both sessions' queues", lambda: lpstat(cups, "-p").count("qzvweb-") == 2)
    queues = sorted(l.split()[1] for l in lpstat(cups, "-p").splitlines() if l.startswith("printer "))

    # Its copy on drive B:, then drive-b swapped for a link to root's folder.
    visitor.send_keys("c1a")
    copied = visitor.wait_file("B:")
    swap = w.in_session(pid, 'mv drive-b drive-x && ln -s "%s" drive-b' % secret)
    if swap.returncode != 0:
        w.fail("the session could not swap its drive: %s" % swap.stderr)
    status, body = server.get(copied["url"])
    if b"root only" in body or status != 404:
        w.fail("through a link the session made, the server served %s: %r" % (status, body[:40]))

    # A link where prints might go, then a print: root writes nothing there.
    w.in_session(pid, 'mv printed printed.x 2>/dev/null; ln -s "%s" printed' % secret)
    visitor.send_keys("b")
    visitor.wait_screen("OPY TO OTHER DRIVE")
    visitor.send_keys("p")
    visitor.wait_screen("SELECT ITEM TO BE PRINTED")
    visitor.send_keys("a")
    status, pdf = server.get(visitor.wait_file("print")["url"])
    if status != 200 or not pdf.startswith(b"%PDF"):
        w.fail("the print did not come back: %s %r" % (status, pdf[:20]))
    if sorted(os.listdir(secret)) != ["prod1"]:
        w.fail("a print landed in root's folder: %s" % os.listdir(secret))

    # The scheduler, with the session's own settings and with the socket's
    # real path: nothing listed, nothing administered.
    for env in ({}, {"CUPS_SERVER": cups}):
        listed = w.in_session(pid, "lpstat -v; lpstat -p", env)
        if "qzvweb-" in listed.stdout:
            w.fail("inside a session, the queues are listed:\n" + listed.stdout)
        w.in_session(pid, "lpadmin -x %s; lpadmin -p evil -E -v keep:%s" % (queues[1], secret), env)
    now = sorted(l.split()[1] for l in lpstat(cups, "-p").splitlines() if l.startswith("printer "))
    if now != queues:
        w.fail("from inside a session the queues changed: %s, now %s" % (queues, now))
    # The other session still prints.
    other.send_keys("p")
    other.wait_screen("SELECT ITEM TO BE PRINTED")
    other.send_keys("a")
    other.wait_file("print")
    visitor.close()
    other.close()
    print("ok")
