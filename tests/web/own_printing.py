"""An installed qzv-web (cmake --install, the tree the package holds),
given no scheduler, prints out of the box: it runs a print service of its
own, says so in its log, a session's print comes back as a PDF laid out as
the release, and when the server stops its scheduler stops and its
folder goes."""
import os
import subprocess
import zipfile

import webtest as w

with w.Work() as work:
    prefix = work.path("prefix")
    out = subprocess.run(["cmake", "--install", os.path.dirname(w.BIN_DIR), "--prefix", prefix],
                         capture_output=True, text=True)
    if out.returncode != 0:
        w.fail("cmake --install: " + out.stderr)
    os.chmod(work.dir, 0o755)  # the sessions' users reach the installed tree
    server = w.Server(work, "--qzv", os.path.join(prefix, "bin", "qzv"), own_printing=True,
                      program=os.path.join(prefix, "bin", "qzv-web"))
    log = server.text()
    if "printing: a print service of its own" not in log:
        w.fail("the log does not say how the server prints:\n" + log)
    v = w.Visitor(server.port)
    w.walk_to_page_one(v)
    v.send_keys("pa")
    printed = v.wait_message("file", timeout=60)
    if printed["kind"] != "print" or not printed["name"].startswith("prod1 - "):
        w.fail("the print is offered as %s" % printed)
    status, pdf = server.get(printed["url"])
    if status != 200 or not pdf.startswith(b"%PDF"):
        w.fail("the print does not come back as a PDF: %s" % status)
    with open(work.path("printed.pdf"), "wb") as f:
        f.write(pdf)
    with zipfile.ZipFile(os.path.join(w.DEMO, "kit", "prod.zip")) as kit:
        w.expect_pdf_text(work.path("printed.pdf"), kit.read("prod1").decode("cp437"))
    v.close()

    service = os.path.join(server.sessions_dir(), "print-service")
    pid_file = os.path.join(service, "cupsd.pid")
    with open(pid_file) as f:
        pid = int(f.read())
    server.stop()
    if os.path.exists(service):
        w.fail("the print service's folder stays after the server: %s" % os.listdir(service))
    w.wait_until("the server's scheduler to stop", lambda: not os.path.exists("/proc/%d" % pid) or
                 open("/proc/%d/stat" % pid).read().split()[2] == "Z")
    print("ok")
