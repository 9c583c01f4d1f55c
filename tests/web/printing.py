"""Printing within a session's limits. A visitor who presses print keys as
fast as they come has at most --print-jobs prints under way, the rest
refused with a word on the screen, while a quiet visitor's prints all come
back. What a session prints and copies counts against its --space: on a
small work file system, a visitor whose space is full is told so (on the
screen for a print, on the page for a copy), a session that writes on past
it (as root, its folder a file system of its own) fills only its own, and
the next visitor still gets a session."""
import os
import subprocess

import webtest as w

with w.Work() as work:
    cups = w.start_printing(work)

    # --- the flood beside a quiet visitor --------------------------------
    server = w.Server(work, "--print-jobs", "2", cups=cups)
    flooders = [w.Visitor(server.port) for _ in range(2)]
    quiet = w.Visitor(server.port)
    for v in flooders + [quiet]:
        w.walk_to_page_one(v)
        v.send_keys("p")
        v.wait_screen("SELECT ITEM TO BE PRINTED")
    for v in flooders:
        v.send_keys("adfgijkmns" * 4)
    for release in "adf":
        before = len(quiet.files("print"))
        quiet.send_keys(release)
        quiet.wait_for("its print of %s" % release, lambda: len(quiet.files("print")) > before, timeout=60)
    for v in flooders:
        v.wait_for("the flood to be refused in part", lambda: b"too many prints are still under way" in v.raw, 60)
    for v in flooders + [quiet]:
        v.close()
    w.wait_until("the sessions to end", lambda: not server.session_folders())
    server.stop()

    # --- the space of a session on a small work file system --------------
    small = work.path("small")
    os.makedirs(small)
    if os.geteuid() == 0:
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m,mode=0711", "tmpfs", small], check=True)
        work.cleanups.append(lambda: subprocess.run(["umount", "-l", small]))
    server = w.Server(work, "--space", "1", "--work", os.path.join(small, "sessions"), name="small", cups=cups)
    v = w.Visitor(server.port)
    w.walk_to_page_one(v)
    # A large file in its drive B: takes nearly all of its space.
    drive_b = os.path.join(server.sessions_dir(), server.session_folders()[0], "drive-b")
    with open(os.path.join(drive_b, "big"), "wb") as f:
        f.write(b"x" * (1024 * 1024 - 16 * 1024))
    v.wait_file("B:")
    v.send_keys("p")
    v.wait_screen("SELECT ITEM TO BE PRINTED")
    # Print after print, each waited for, until one is refused for the space
    # (the refusal waits for a key).
    for release in "adfgijkmns":
        if b"the session's space is full" in v.raw:
            break
        seen = (len(v.files("print")), v.raw.count(b"not printed"))
        v.send_keys(release)
        v.wait_for("the print or its refusal", lambda: (len(v.files("print")), v.raw.count(b"not printed")) != seen)
    else:
        w.fail("printing went on past the session's space: %d prints" % len(v.files("print")))
    # A copy now is not offered, and the page says why.
    for key, screen in (("x", "SELECT ITEM TO BE PRINTED"), ("b", "OPY TO OTHER DRIVE"), ("c", "Which drive do you want a file copied to?"),
                        ("1", "SELECT ITEM TO BE COPIED")):
        v.send_keys(key)
        v.wait_screen(screen)
    v.send_keys("a")
    full = v.wait_message("full", timeout=30)
    if "space is full" not in full["why"]:
        w.fail("the page is told %r" % full)
    # (a copy is known by its file's own name: it is offered as text too)
    if [f for f in v.files("B:") if f.get("original", f)["name"] != "big"]:
        w.fail("a copy over the space was offered: %s" % v.files("B:"))
    # As root the session's folder is a file system of its own: a session
    # that writes on past its space (as its own user, in its namespaces)
    # fills only that, never the work folder's.
    if os.geteuid() == 0:
        pid = w.the_qzv(server, os.path.join(server.sessions_dir(), server.session_folders()[0]))
        filled = w.in_session(pid, "head -c 6000000 /dev/zero > drive-c/a; head -c 6000000 /dev/zero > drive-c/b")
        if "No space left" not in filled.stderr:
            w.fail("writing past its space, the session was not stopped: %r" % filled.stderr)
        free = os.statvfs(small)
        if free.f_bavail * free.f_frsize < 2 * 1024 * 1024:
            w.fail("the session filled the work file system")
    after = w.Visitor(server.port)
    w.walk_to_page_one(after)
    after.close()
    v.close()
    print("ok")
