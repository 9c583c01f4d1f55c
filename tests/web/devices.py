"""The page on phones and windows of every size, in headless Chromium with
device emulation: the kit's text at a legible size, the whole 80 x 25 grid
on the page and nothing over it, a line suggesting to turn a phone held
upright, key buttons of at least 44 x 44 CSS pixels, a page that can be
zoomed, and a files panel that says so when the server does not print."""
import webtest as w

# name, width, height, device pixel ratio, touch, least font (px) or None
DEVICES = [
    ("phone held upright", 390, 844, 3, True, None),
    ("phone held sideways", 844, 390, 3, True, 12),
    ("window 640 x 480", 640, 480, 1, False, 12),
    ("window 800 x 600", 800, 600, 1, False, 15),
    ("window 1280 x 900", 1280, 900, 1, False, 15),
    ("window 1920 x 1080", 1920, 1080, 1, False, 15),
]

MEASURE = """
const g = document.querySelector('.xterm-screen').getBoundingClientRect();
const W = document.documentElement.clientWidth, H = document.documentElement.clientHeight;
// What is on top at points all over the grid: the grid itself, or what covers it.
const covered = [];
for (let i = 0; i <= 8; i++) for (let j = 0; j <= 4; j++) {
  const x = g.left + 2 + (g.width - 4) * i / 8, y = g.top + 2 + (g.height - 4) * j / 4;
  const e = document.elementFromPoint(x, y);
  if (!e || !document.getElementById('grid').contains(e)) covered.push([x, y, e ? e.outerHTML.slice(0, 80) : 'nothing']);
}
const small = Array.from(document.querySelectorAll('#bar button')).filter(b => b.offsetParent)
  .map(b => b.getBoundingClientRect()).filter(r => r.width < 44 || r.height < 44).map(r => [r.width, r.height]);
return {font: parseFloat(getComputedStyle(document.querySelector('.xterm-rows')).fontSize),
        grid: [g.left, g.top, g.right, g.bottom], page: [W, H, document.documentElement.scrollWidth],
        covered, small, turn: !document.getElementById('turn').hidden,
        viewport: document.querySelector('meta[name=viewport]').content};
"""

with w.Work() as work:
    server = w.Server(work)
    driver = w.chromium(work)
    for name, width, height, ratio, touch, least in DEVICES:
        w.emulate(driver, width, height, ratio, touch)
        driver.get(server.base + "/")
        w.wait_screen(driver, "NO GRAPHICS - if you can't display graphics")
        m = w.wait_until("%s: the layout to settle" % name, lambda: driver.execute_script(
            "return document.body.dataset.state === 'live' && document.querySelectorAll('#hotspots .spot').length === 3")
            and driver.execute_script(MEASURE))
        left, top, right, bottom = m["grid"]
        if left < -0.5 or top < -0.5 or right > width + 0.5 or m["page"][2] > width:
            w.fail("%s: the grid %s is cut off in a page of %s" % (name, m["grid"], m["page"]))
        if not touch or width > height:
            if bottom > height + 0.5:
                w.fail("%s: the grid %s runs below the window" % (name, m["grid"]))
        if least is not None and m["font"] < least:
            w.fail("%s: the kit's text is %s px, less than %s" % (name, m["font"], least))
        if m["covered"]:
            w.fail("%s: the grid is covered at %s" % (name, m["covered"][:3]))
        if m["small"]:
            w.fail("%s: key buttons smaller than 44 x 44: %s" % (name, m["small"]))
        if m["turn"] != (height > width and touch):
            w.fail("%s: the line suggesting to turn the phone is %s" % (name, "shown" if m["turn"] else "missing"))
        if "user-scalable=no" in m["viewport"].replace(" ", "") or "maximum-scale" in m["viewport"]:
            w.fail("the page cannot be zoomed: viewport %r" % m["viewport"])
        # This server prints nothing (--cups off), and the page says so.
        if "does not print" not in driver.execute_script("return document.getElementById('printed').textContent"):
            w.fail("the page invites P on a server that does not print")
        if w.screen(driver)[4].find("GRAPHICS    - if you can display graphics") < 0:
            w.fail("%s: the grid is not the start screen:\n%s" % (name, "\n".join(w.screen(driver))))
    print("ok")
