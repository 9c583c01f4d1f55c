"""A few sessions at once, each over its own WebSocket client: each READs a
release and COPYs it to drive B:, sees that release on its screen, gets
that file, and never a byte of another session's release."""
import os
import threading
import urllib.request
import zipfile

import webtest as w

LETTERS = "adfgijk"  # the releases of catalogue page 1


def dateline(text):
    """The release's first line of body text: its own, unlike its title."""
    lines = [l for l in text.splitlines() if l.strip()]
    return lines[2][:40]


with w.Work() as work:
    # Each with its print queue: their helpers and programs start and end interleaved.
    cups = w.start_printing(work)
    server = w.Server(work, "--sessions", str(len(LETTERS)), cups=cups)
    with zipfile.ZipFile(os.path.join(w.DEMO, "kit", "prod.zip")) as kit:
        members = {n: kit.read(n) for n in kit.namelist()}
    results, errors = {}, []

    def journey(letter):
        try:
            v = w.Visitor(server.port, timeout=30)
            w.walk_to_page_one(v)
            v.send_keys("c")
            v.wait_screen("Which drive")
            v.send_keys("1")
            v.wait_screen("SELECT ITEM TO BE COPIED")
            v.send_keys(letter)
            copied = v.wait_message("file", timeout=30)
            v.send_keys("b")
            v.wait_screen("OPY TO OTHER DRIVE")
            member = copied["original"]["name"]
            v.send_keys("r")
            v.wait_screen("SELECT ITEM TO BE READ")
            v.send_keys(letter)
            v.wait_screen(dateline(members[member].decode("cp437")), timeout=30)
            with urllib.request.urlopen(server.base + copied["original"]["url"], timeout=10) as r:
                got = r.read()
            results[letter] = (member, bytes(v.raw), got)
            v.close()
        except BaseException as e:  # a thread's failure is the test's
            errors.append("%s: %r" % (letter, e))

    threads = [threading.Thread(target=journey, args=(l,)) for l in LETTERS]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    if errors or len(results) != len(LETTERS):
        w.fail("journeys failed: %s" % errors)
    names = {letter: r[0] for letter, r in results.items()}
    if len(set(names.values())) != len(LETTERS):
        w.fail("sessions copied the same release: %s" % names)
    for letter, (member, raw, got) in results.items():
        if got != members[member]:
            w.fail("session %s got another file than %s" % (letter, member))
        if dateline(members[member].decode("cp437")).encode() not in raw:
            w.fail("session %s's own release is not in its bytes as sent" % letter)
        for other, (other_member, _, _) in results.items():
            if other != letter and dateline(members[other_member].decode("cp437")).encode() in raw:
                w.fail("session %s saw %s's release %s" % (letter, other, other_member))
    w.wait_until("every session to end", lambda: not server.session_folders())
    print("ok")
