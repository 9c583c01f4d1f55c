"""A visitor in headless Chromium walks the kit on the page: the start
screen, the logo show, the index, READ and its pager, PRINT and COPY; then
downloads the printed PDF and the copied release (as text, and as the
diskette has it) from the page, named by title, the keys going back to the
kit after a download; when the
session's qzv is killed, the page says the session ended."""
import os
import re
import signal
import zipfile

from selenium.webdriver.common.by import By

import webtest as w

with w.Work() as work:
    cups = w.start_printing(work)
    server = w.Server(work, cups=cups)
    driver = w.chromium(work)
    driver.get(server.base + "/")

    rows = w.wait_screen(driver, "NO GRAPHICS - if you can't display graphics")
    if len(rows) != 25 or "GRAPHICS    - if you can display graphics" not in rows[4]:
        w.fail("the start screen is not the 80 x 25 grid:\n" + "\n".join(rows))

    # A smaller window: a smaller font, the same 80 x 25 grid, all of it in view.
    fits = """const s = document.querySelector('.xterm-screen').getBoundingClientRect();
              const t = document.getElementById('terminal').getBoundingClientRect();
              return [s.width <= t.width + 1 && s.height <= t.height + 1, s.width, s.height];"""
    wide = driver.execute_script(fits)
    driver.set_window_size(900, 520)
    w.wait_until("the grid to fit the smaller window",
                 lambda: driver.execute_script(fits)[0] and driver.execute_script(fits)[1] < wide[1])
    if w.screen(driver) != rows:
        w.fail("the grid changed with the window:\n" + "\n".join(w.screen(driver)))
    if not wide[0]:
        w.fail("the grid did not fit the first window: %s" % wide)

    # The logo show, in sixel pictures that the page's image add-on paints,
    # runs to its end (a key shortens each picture), then the main menu.
    w.keys(driver, "1")
    painted = """const c = document.querySelector('canvas.xterm-image-layer');
                 if (!c || !c.width) return false;
                 const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                 for (let i = 3; i < d.length; i += 4 * 97) if (d[i]) return true;
                 return false;"""
    w.wait_until("a logo picture on the page", lambda: driver.execute_script(painted), timeout=30)
    w.keys_until(driver, " ", "INDEX of CONTENTS")
    w.walk(driver, [("i", "Press Any Key To Continue"), ("x", "OPY TO OTHER DRIVE")])

    # From the keyboard alone: Tab leaves the terminal for the screen's key
    # buttons, named for their keys; Enter on "R, READ" presses R, and the
    # keys go back to the terminal.
    from selenium.webdriver.common.keys import Keys
    w.axe(driver, "catalogue page 1 in a desktop window")
    w.wait_until("the key buttons of page 1", lambda: driver.execute_script(
        "return Array.from(document.querySelectorAll('#keys button')).some(b => b.getAttribute('aria-label') === 'R, READ')"))
    focus = driver.switch_to.active_element
    focus.send_keys(Keys.TAB)
    for _ in range(3):
        if driver.switch_to.active_element.get_attribute("aria-label") == "R, READ":
            break
        driver.switch_to.active_element.send_keys(Keys.TAB)
    if driver.switch_to.active_element.get_attribute("aria-label") != "R, READ":
        w.fail("Tab from the terminal does not reach the R, READ button: %s" %
               driver.switch_to.active_element.get_attribute("outerHTML")[:120])
    driver.switch_to.active_element.send_keys(Keys.ENTER)
    w.wait_screen(driver, "SELECT ITEM TO BE READ")
    w.walk(driver, [("b", "OPY TO OTHER DRIVE")])

    # READ, release A: its first page, then the pager to its end.
    w.walk(driver, [("r", "SELECT ITEM TO BE READ"), ("a", "HARLOW FALLS, Wis., Jan. 8, 1990")])
    w.keys_until(driver, " ", "SELECT ITEM TO BE READ", timeout=30)
    w.walk(driver, [("b", "OPY TO OTHER DRIVE")])

    # PRINT, release A: a PDF offered on the page.
    w.walk(driver, [("p", "SELECT ITEM TO BE PRINTED")])
    w.keys(driver, "a")
    printed = w.wait_until("the printed release on the page",
                           lambda: [d for d in w.downloads(driver) if d[0] == "print"], timeout=30)
    w.walk(driver, [("b", "OPY TO OTHER DRIVE")])

    # COPY to drive B:, release A: the file offered on the page.
    w.walk(driver, [("c", "Which drive do you want a file copied to?"), ("1", "SELECT ITEM TO BE COPIED")])
    w.keys(driver, "a")
    copied = w.wait_until("the copied release on the page",
                          lambda: [d for d in w.downloads(driver) if d[0] == "B:"], timeout=30)

    # The copy as a text file named by its member and title, in UTF-8 with
    # LF line ends; beside it the bytes as the diskette has them.
    with zipfile.ZipFile(os.path.join(w.DEMO, "kit", "prod.zip")) as kit:
        release = kit.read("prod1")
    kind, name, url = copied[0]
    if name != "prod1 - Kestra Introduces The Graphite Pro Series Casting Rods.txt":
        w.fail("the copy is offered as %r" % name)
    text = w.fetch_in_page(driver, url).decode("utf-8")
    if text != release.decode("cp437").replace("\r\n", "\n"):
        w.fail("the copy's text is not release prod1 in UTF-8 with LF line ends")
    if "½" not in text:
        w.fail("prod1 has no ½ to check the text with")
    original = driver.execute_script("const a = document.querySelector('#copied a.original'); return [a.download, a.getAttribute('href')]")
    if original[0] != "prod1" or w.fetch_in_page(driver, original[1]) != release:
        w.fail("the copy's original bytes are not release prod1's: %s" % original)
    label = driver.execute_script("return document.querySelector('#copied a.download').textContent")
    if not label.startswith("Kestra Introduces The Graphite Pro Series Casting Rods"):
        w.fail("the copy is listed as %r, not by its title" % label)

    # A download clicked: the keys go back to the kit.
    if driver.execute_script("return document.body.dataset.panel === 'hidden'"):
        driver.find_element(By.ID, "files-button").click()
    driver.find_element(By.CSS_SELECTOR, "#copied a.download").click()
    w.wait_until("the terminal to have the focus again after a download",
                 lambda: driver.execute_script("return document.activeElement === document.querySelector('.xterm-helper-textarea')"))

    kind, name, url = printed[0]
    if name != "prod1 - Kestra Introduces The Graphite Pro Series Casting Rods.pdf":
        w.fail("the print is offered as %r" % name)
    pdf = w.fetch_in_page(driver, url)
    if not pdf.startswith(b"%PDF"):
        w.fail("the printed file is not a PDF: %r" % pdf[:20])
    # Its text is the release's, line for line.
    with open(work.path("printed.pdf"), "wb") as f:
        f.write(pdf)
    w.expect_pdf_text(work.path("printed.pdf"), release.decode("cp437"))

    # The session's folder holds them while it lives.
    if len(server.session_folders()) != 1:
        w.fail("not one session folder: %s" % server.session_folders())
    log = server.text()
    if not re.search(r"session \w+ start", log):
        w.fail("no start line in the log:\n" + log)

    # The session's qzv is killed: the page says the session ended, the folder goes.
    os.kill(w.the_qzv(server), signal.SIGKILL)
    w.wait_until("the page to say the session ended",
                 lambda: driver.execute_script("return document.body.dataset.state") == "ended")
    status = driver.execute_script("return document.getElementById('status').textContent")
    if "session ended" not in status:
        w.fail("the page says %r" % status)
    w.wait_until("the session's folder to go", lambda: not server.session_folders())
    print("ok")

