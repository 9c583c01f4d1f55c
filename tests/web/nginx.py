"""nginx (web/nginx/qzv-web.conf) in front of two qzv-web: sessions spread
over both, each stays on its own server, its downloads reach it through
nginx and are not on the other server; the page works through nginx. One
client's bad requests never take the servers out for the others, and a
session socket that names its token twice is refused."""
import os
import re
import socket
import subprocess
import zipfile

import webtest as w


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


with w.Work() as work:
    port = free_port()
    # Behind nginx the page's Origin is nginx's address: each server is told.
    # Every connection comes from nginx: the limit per address is nginx's.
    servers = [w.Server(work, "--origin", "http://127.0.0.1:%d" % port, "--per-address", "0", name=n) for n in ("a", "b")]
    with open(os.path.join(w.SOURCE, "web", "nginx", "qzv-web.conf")) as f:
        conf = f.read()
    conf = re.sub(r"(?m)^@SERVERS@$", "\n".join("    server 127.0.0.1:%d max_fails=0;" % s.port for s in servers), conf)
    conf = re.sub(r"(?m)^    listen @LISTEN@;$", "    listen 127.0.0.1:%d;" % port, conf)
    nginx_dir = work.path("nginx")
    os.makedirs(nginx_dir)
    with open(os.path.join(nginx_dir, "qzv-web.conf"), "w") as f:
        f.write(conf)
    with open(os.path.join(nginx_dir, "nginx.conf"), "w") as f:
        f.write("""daemon off;
master_process off;
pid %(d)s/nginx.pid;
error_log %(d)s/error.log;
events { worker_connections 256; }
http {
    access_log %(d)s/access.log;
    client_body_temp_path %(d)s/body;
    proxy_temp_path %(d)s/proxy;
    fastcgi_temp_path %(d)s/fastcgi;
    uwsgi_temp_path %(d)s/uwsgi;
    scgi_temp_path %(d)s/scgi;
    include %(d)s/qzv-web.conf;
}
""" % {"d": nginx_dir})
    nginx = subprocess.Popen(["/usr/sbin/nginx", "-p", nginx_dir, "-c", os.path.join(nginx_dir, "nginx.conf")],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def stop_nginx():
        nginx.terminate()
        nginx.wait(10)
    work.cleanups.append(stop_nginx)

    def answers():
        if nginx.poll() is not None:
            w.fail("nginx exited: %s" % nginx.stderr.read().decode())
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            return False
    w.wait_until("nginx to listen", answers)

    def raw(request):
        """The status nginx answers a request given as bytes."""
        with socket.create_connection(("127.0.0.1", port), timeout=10) as c:
            c.sendall(request)
            head = b""
            while b"\r\n" not in head:
                chunk = c.recv(4096)
                if not chunk:
                    return 0
                head += chunk
        return int(head.split(b" ")[1])

    # A client whose requests fail on every server (a GET with a body),
    # between the requests of others: each of theirs is still served.
    poison = b"GET /qzv-web.css HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"
    probes = []
    for _ in range(5):
        raw(poison)
        probes += [w.get("http://127.0.0.1:%d/qzv-web.css" % port)[0] for _ in range(4)]
    if probes.count(200) != len(probes):
        w.fail("beside a client's bad requests, others got %s" % probes)

    # A session socket naming t twice: nginx would hash one and qzv-web read
    # another, so the two might not meet on one server.
    key = "dGhlIHNhbXBsZSBub25jZQ=="
    for query in ("t=%s&t=%s" % (os.urandom(16).hex(), os.urandom(16).hex()),
                  "px=1x1&t=%s&x=1&t=%s" % (os.urandom(16).hex(), os.urandom(16).hex())):
        status = raw(("GET /session?%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://127.0.0.1:%d\r\n"
                      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n" % (query, port, port, key)).encode())
        if status != 400:
            w.fail("a token named twice (%s): %s" % (query, status))

    # New sessions through nginx until both servers hold some.
    visitors = []
    while len(visitors) < 24 and not all(s.session_folders() for s in servers):
        v = w.Visitor(port)
        v.wait_screen("NO GRAPHICS")
        visitors.append(v)
    counts = [len(s.session_folders()) for s in servers]
    if not all(counts):
        w.fail("every session went to one server: %s" % counts)

    # One visitor on each server copies a release; the copy comes back
    # through nginx, and is not on the other server.
    with zipfile.ZipFile(os.path.join(w.DEMO, "kit", "prod.zip")) as kit:
        release = kit.read("prod1")
    for v in visitors:
        w.walk_to_page_one(v)
    for v in visitors[:2] + visitors[-1:]:
        v.send_keys("c1a")
        copied = v.wait_message("file", timeout=30)
        status, body = w.get("http://127.0.0.1:%d%s" % (port, copied["original"]["url"]))
        if status != 200 or body != release:
            # What each server says of it, and what nginx logged, to tell
            # a server's answer from nginx's choice of server.
            direct = [s.get(copied["original"]["url"])[0] for s in servers]
            with open(os.path.join(nginx_dir, "error.log"), errors="replace") as f:
                logged = f.read()[-2000:]
            w.fail("the copy through nginx: %s (from the servers themselves: %s); nginx's error log ends:\n%s"
                   % (status, direct, logged))
        found = [s.get(copied["url"])[0] for s in servers]
        if sorted(found) != [200, 404]:
            w.fail("the copy is on %s of the two servers" % found)
        # The session's keys still reach it: it stayed on its server.
        v.send_keys("b")
        v.wait_screen("OPY TO OTHER DRIVE")
    for v in visitors:
        v.close()
    for s in servers:
        w.wait_until("the sessions to end", lambda: not s.session_folders())

    # The page itself, in a browser, through nginx.
    driver = w.chromium(work)
    driver.get("http://127.0.0.1:%d/" % port)
    w.wait_screen(driver, "NO GRAPHICS - if you can't display graphics")
    w.keys(driver, "2")
    w.wait_screen(driver, "INDEX of CONTENTS")
    print("ok")
