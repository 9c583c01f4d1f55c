"""The demo's start, as a newcomer types scripts/run on a built tree: the time
from starting the script on an 80x25 pseudo-terminal to the start screen's
text on it, with the private print queue (made beside qzv), against qzv
started alone in the same kit. Medians of RUNS runs.

    python3 bench/demo/first_screen.py BUILD [RUNS]
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import sys
import termios
import time

START_SCREEN = b"if you can display graphics"


def first_screen(argv, env, cwd):
    """Seconds from the start of argv to the start screen; then Q, and its end."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.monotonic()
    seen = b""
    took = None
    while took is None:
        ready, _, _ = select.select([fd], [], [], 30)
        if not ready:
            break
        try:
            seen += os.read(fd, 65536)
        except OSError:
            break
        if START_SCREEN in seen:
            took = time.monotonic() - start
    os.write(fd, b"q")
    while True:
        ready, _, _ = select.select([fd], [], [], 30)
        if not ready:
            break
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    os.close(fd)
    if took is None:
        sys.exit("first_screen: no start screen from %s: %r" % (" ".join(argv), seen[-300:]))
    return took


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8", QZV_BUILD=build, QZV_RUN_NO_BUILD="1",
               QZV_PRIVATE_PRINTER="1")
    kit = os.path.join(build, "demo", "kit")
    demo, alone = [], []
    for _ in range(runs):
        demo.append(first_screen(["bash", os.path.join(top, "scripts", "run")], env, top))
        alone.append(first_screen([os.path.join(build, "bin", "qzv")], env, kit))
    print("The demo's first screen (ms, median of %d runs, 80x25 pseudo-terminal)" % runs)
    print("scripts/run, private print queue   %8.1f" % (1000 * statistics.median(demo)))
    print("qzv alone in the kit               %8.1f" % (1000 * statistics.median(alone)))


if __name__ == "__main__":
    main()
