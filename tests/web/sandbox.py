"""A session in its sandbox (namespaces the server makes as root, else
bubblewrap): its own process space and network (only
lo), the system read-only and its folder writable, the pseudo-terminal
still its controlling terminal, so that Ctrl-C during a command acts as on
a terminal. The log names the sandbox chosen; --sandbox none has none;
as root, sessions never run as root."""
import os
import re
import subprocess

import webtest as w


def mounts(pid):
    """Mount point -> its options, as the process sees them."""
    found = {}
    with open("/proc/%d/mountinfo" % pid) as f:
        for line in f:
            parts = line.split()
            found[parts[4]] = parts[5].split(",")
    return found


with w.Work() as work:
    # Options the server refuses before it serves anything.
    qzv_web = os.path.join(w.BIN_DIR, "qzv-web")
    bad = subprocess.run([qzv_web, "--sandbox", "maybe"], capture_output=True, text=True)
    if bad.returncode != 2 or "--sandbox" not in bad.stderr:
        w.fail("--sandbox maybe: status %s, %r" % (bad.returncode, bad.stderr))
    if os.geteuid() == 0:
        root = subprocess.run([qzv_web, "--listen", "127.0.0.1:0", "--user", "root", "--work", work.path("r")],
                              capture_output=True, text=True, timeout=20)
        if root.returncode != 1 or "never run as root" not in root.stderr:
            w.fail("--user root: status %s, %r" % (root.returncode, root.stderr))
        # A program the sessions' user cannot reach is refused at the start.
        hidden = work.path("hidden")
        os.makedirs(hidden, mode=0o700)
        os.chmod(hidden, 0o700)
        subprocess.run(["cp", w.BIN, hidden], check=True)
        unreachable = subprocess.run([qzv_web, "--listen", "127.0.0.1:0", "--user", "nobody", "--work", work.path("u"),
                                      "--qzv", os.path.join(hidden, "qzv"), "--kit", os.path.join(w.DEMO, "kit")],
                                     capture_output=True, text=True, timeout=20)
        if unreachable.returncode != 1 or "cannot run" not in unreachable.stderr:
            w.fail("a qzv the sessions cannot run: status %s, %r" % (unreachable.returncode, unreachable.stderr))

    plain = w.Server(work, "--sandbox", "none", name="plain")
    if "sandbox: none" not in plain.text():
        w.fail("--sandbox none: the log says\n" + plain.text())
    plain.stop()

    server = w.Server(work, name="boxed")
    if "sandbox: namespaces" not in server.text() and "sandbox: bwrap" not in server.text():
        if "no sandbox: " not in server.text():
            w.fail("the log does not say why there is no sandbox:\n" + server.text())
        print("skipped: no sandbox can be made here")
        raise SystemExit(77)

    v = w.Visitor(server.port)
    w.walk_to_page_one(v)
    pid = w.the_qzv(server)
    with open("/proc/%d/status" % pid) as f:
        nspid = re.search(r"^NSpid:\s+(.*)$", f.read(), re.M).group(1).split()
    if len(nspid) != 2:
        w.fail("qzv is not in a process space of its own: NSpid %s" % nspid)
    with open("/proc/%d/net/dev" % pid) as f:
        interfaces = [l.split(":")[0].strip() for l in f.readlines()[2:]]
    if interfaces != ["lo"]:
        w.fail("qzv sees the network: %s" % interfaces)
    seen = mounts(pid)
    folder = os.path.join(server.sessions_dir(), server.session_folders()[0])
    if "ro" not in seen.get("/usr", []) or "rw" not in seen.get(folder, []):
        w.fail("not /usr read-only and the session's folder writable: /usr %s, folder %s"
               % (seen.get("/usr"), seen.get(folder)))
    if any(m.startswith(os.path.dirname(server.sessions_dir())) and m != folder for m in seen):
        w.fail("another folder of the server is in the sandbox: %s" % sorted(seen))
    # Nothing else of the host writable: every writable mount is the
    # folder, or the sandbox's own /tmp, /dev and /proc.
    own = {folder, "/tmp", "/proc", "/dev", "/dev/pts", "/dev/shm"}
    writable = [m for m, o in seen.items() if "rw" in o and m not in own and not m.startswith("/dev/")]
    if writable and writable != ["/"] or "sandbox: namespaces" in server.text() and writable:
        w.fail("writable in the sandbox beside the session's folder: %s" % writable)
    with open("/proc/%d/status" % pid) as f:
        status = f.read()
    if not re.search(r"^NoNewPrivs:\s+1$", status, re.M) or not re.search(r"^CapEff:\s+0+$", status, re.M):
        w.fail("qzv may gain privileges in the sandbox:\n" + status)
    with open("/proc/%d/stat" % pid) as f:
        tty = int(f.read().rsplit(")", 1)[1].split()[4])
    if tty == 0:
        w.fail("qzv has no controlling terminal in the sandbox")

    # Ctrl-C in the pager ends that command, as on a terminal, and qzv goes on.
    v.send_keys("r")
    v.wait_screen("SELECT ITEM TO BE READ")
    v.send_keys("a")
    v.wait_screen("HARLOW FALLS")
    pagers = w.programs_of(folder, "pkunzip")
    if not pagers:
        w.fail("no pkunzip while the release is shown")
    v.send_keys("\x03")
    w.wait_until("Ctrl-C to end the pager", lambda: not any(os.path.exists("/proc/%d" % p) for p in pagers))
    v.wait_screen("SELECT ITEM TO BE READ")
    if w.the_qzv(server) != pid:
        w.fail("qzv itself ended with Ctrl-C")
    v.close()
    w.wait_until("the session to end", lambda: not server.session_folders())

    # A session's programs end with the server, even when it is killed.
    killed = w.Server(work, name="killed")
    v = w.Visitor(killed.port)
    v.wait_screen("NO GRAPHICS")
    pid = w.the_qzv(killed)
    killed.proc.kill()
    killed.proc.wait()
    w.wait_until("qzv to end with its killed server", lambda: not os.path.exists("/proc/%d" % pid) or
                 open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0] == "Z")
    print("ok")
