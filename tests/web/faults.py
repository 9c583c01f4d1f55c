"""What goes wrong, over bare WebSocket clients: folders left by a killed
server, a session's limits, a link where copies land, a message over the limit, a half-open socket,
an idle visitor, a visitor who stops reading, and SIGTERM with sessions
running: every session's programs end and every folder goes."""
import os
import re
import resource
import signal
import socket
import time

import webtest as w


def limits_of(pid):
    with open("/proc/%d/limits" % pid) as f:
        return f.read()


with w.Work() as work:
    # Folders of a server that was killed, one of them made hard to remove.
    stale = work.path("server", "sessions", "s-0123456789ab")
    os.makedirs(os.path.join(stale, "kit", "locked"))
    open(os.path.join(stale, "kit", "locked", "file"), "w").close()
    os.chmod(os.path.join(stale, "kit", "locked"), 0)
    args = ["--heartbeat", "1", "--idle", "6", "--max-message", "4096", "--file-size", "8", "--cpu", "60",
            "--processes", "40"]
    # Started with a descriptor limit below its hard one, as a login shell's
    # 1024 often is: the server raises its own, its sessions keep this one.
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    files = min(512, hard)
    server = w.Server(work, *args, preexec=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (files, hard)))
    if os.path.exists(stale) or "removed 1 folders" not in server.text():
        w.fail("the stale folder stayed:\n" + server.text())

    # --- limits of a session's programs --------------------------------
    v = w.Visitor(server.port)
    w.walk_to_page_one(v)
    folder = server.sessions_dir()
    qzv = [w.the_qzv(server)]
    limits = limits_of(qzv[0])
    wanted = [r"Max file size\s+8388608\s+8388608", r"Max cpu time\s+60\s+60", r"Max core file size\s+0\s+0",
              r"Max open files\s+%d\s+%d" % (files, files)]
    if not w.SANITIZED:
        wanted.append(r"Max address space\s+536870912\s+536870912")
    if os.geteuid() == 0:
        wanted.append(r"Max processes\s+40\s+40")
        if w.status_field(qzv[0], "Uid") == 0:
            w.fail("a session runs as root")
    for pattern in wanted:
        if not re.search(pattern, limits):
            w.fail("qzv's limits lack %r:\n%s" % (pattern, limits))

    # A link put where copies land is offered, but never followed.
    drive = os.path.join(folder, server.session_folders()[0], "drive-b")
    os.symlink("/etc/passwd", os.path.join(drive, ".link"))
    os.rename(os.path.join(drive, ".link"), os.path.join(drive, "passwd"))
    offered = v.wait_message("file")
    if server.get(offered["url"])[0] != 404:
        w.fail("a link in the session's drive is served")
    v.close()
    w.wait_until("the session to end", lambda: not server.session_folders())

    # --- a message over the limit ---------------------------------------
    v = w.Visitor(server.port)
    v.wait_screen("NO GRAPHICS")
    v.send_keys(b"x" * 10000)
    v.wait_closed()
    w.wait_until("the session to end", lambda: not server.session_folders())
    if "over the limit" not in server.text():
        w.fail("the log does not say why:\n" + server.text())

    # --- a half-open socket: no answer to the heartbeat ------------------
    v = w.Visitor(server.port)
    v.wait_screen("NO GRAPHICS")
    w.wait_until("the silent socket's session to end", lambda: not server.session_folders(), timeout=15)
    if "stopped answering" not in server.text():
        w.fail("the log does not say why:\n" + server.text())
    v.close()

    # --- an idle visitor: answers pings, sends no key --------------------
    v = w.Visitor(server.port)
    v.wait_screen("NO GRAPHICS")
    end = v.wait_message("end", timeout=20)
    if "no key came" not in end["why"]:
        w.fail("the idle session ended for %r" % end["why"])
    w.wait_until("the idle session's folder to go", lambda: not server.session_folders())

    # --- a visitor who sends keys and never reads ------------------------
    before = w.status_field(server.proc.pid, "VmRSS")
    v = w.Visitor(server.port)
    v.wait_screen("NO GRAPHICS")
    v.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    v.send_keys("2ix")
    v.sock.settimeout(1)
    deadline = time.monotonic() + 30
    try:
        while time.monotonic() < deadline and server.session_folders():
            v.send_keys("tb" * 50)  # page after page, each a frame of its own
    except OSError:
        pass  # the server stopped taking keys, or cut the socket
    w.wait_until("the non-reading visitor's session to end", lambda: not server.session_folders(), timeout=30)
    if "stopped reading" not in server.text() and "stopped answering" not in server.text():
        w.fail("the log does not say why:\n" + server.text())
    grown = w.status_field(server.proc.pid, "VmRSS") - before
    if grown > 32 * 1024:
        w.fail("the server grew by %d KiB for one visitor who does not read" % grown)
    v.sock.close()

    # --- SIGTERM with sessions running, one inside a command ------------
    visitors = [w.Visitor(server.port) for _ in range(3)]
    for v in visitors:
        w.walk_to_page_one(v)
    visitors[0].send_keys("r")
    visitors[0].wait_screen("SELECT ITEM TO BE READ")
    visitors[0].send_keys("a")
    visitors[0].wait_screen("HARLOW FALLS")
    chain = w.processes_of(folder)
    names = sorted(w.program_of(p) for p in chain)
    if "pkunzip" not in names or names.count("qzv") != 3:
        w.fail("the sessions' programs are not all there: %s" % names)
    server.proc.send_signal(signal.SIGTERM)
    for v in visitors:
        if "stopping" not in v.wait_message("end")["why"]:
            w.fail("a session ended for %s" % v.messages)
    if server.proc.wait(20) != 0:
        w.fail("qzv-web exited with %s after SIGTERM" % server.proc.returncode)
    alive = [p for p in chain if os.path.exists("/proc/%d" % p)]
    left = os.listdir(folder) if os.path.exists(folder) else []
    if alive or left:
        w.fail("left after SIGTERM: processes %s, folders %s" % (alive, left))
    if len(re.findall(r"session \w+ end", server.text())) < 7:
        w.fail("not every session has its end line:\n" + server.text())
    print("ok")
