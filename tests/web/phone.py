"""A visitor on a phone held sideways (844 x 390, touch, device pixel ratio
3) walks the whole kit by taps alone: the logo show and Esc, the index, the
how-to, READ and the pager to its end, PRINT and its download, COPY to
drive B:, back and Q, the end card and its downloads, a new session. After each
step the screen reader's view is checked: the live region announced the
new screen once, as its text in reading order (keys as "R, READ"); the
accessibility tree holds that text in order; axe-core finds no violation
of WCAG 2.2 A or AA. The end card keeps the files for the time it states
(the server's --keep, short here), then shows them as gone."""
import os
import zipfile

import webtest as w

KEEP = 6  # seconds the files stay after the end

with w.Work() as work:
    cups = w.start_printing(work)
    server = w.Server(work, "--keep", str(KEEP), cups=cups)
    driver = w.chromium(work)
    w.emulate(driver, 844, 390, ratio=3, touch=True)
    driver.get(server.base + "/")
    w.listen(driver)
    said = [0]  # announcements taken so far

    def screen_is(where, phrases, check_once=True):
        """Waits for the announcement of the screen that holds `phrases` in
        order; checks it came once, the tree and axe."""
        def announced():
            new = w.heard(driver)[said[0]:]
            return new if new and w.in_order(new[-1].split("\n"), phrases) else None
        new = w.wait_until("%s to be announced (heard so far: %s)" % (where, w.heard(driver)[said[0]:]), announced)
        if check_once and len(new) != 1:
            w.fail("%s: the live region gave out %d texts, not one: %s" % (where, len(new), new))
        said[0] = len(w.heard(driver))
        text = new[-1]
        if any(c in text for c in "│─┌┐└┘├┤═║■"):
            w.fail("%s: box lines read out: %r" % (where, text))
        if not w.in_order(w.ax_texts(driver), phrases):
            w.fail("%s: the accessibility tree lacks %s in order" % (where, phrases))
        w.axe(driver, where)
        return text

    def nothing_more(where):
        """No announcement beyond the ones taken (checked before each tap)."""
        extra = w.heard(driver)[said[0]:]
        if extra:
            w.fail("after %s the live region also gave out: %s" % (where, extra))

    start = ["1, GRAPHICS - if you can display graphics", "2, NO GRAPHICS - if you can't display graphics",
             "Q, QUIT: stop and return to DOS"]
    screen_is("the start screen", start)
    names = driver.execute_script("return Array.from(document.querySelectorAll('#keys button')).map(b => b.getAttribute('aria-label'))")
    if names != start:
        w.fail("the start screen's key buttons are named %s" % names)

    # The logo show, then Esc from the bar until the main menu.
    w.tap_key(driver, "1")
    w.wait_until("the main menu after Esc", lambda: w.tap(driver, "#key-esc", "Esc") or
                 any("INDEX of CONTENTS" in r for r in w.screen(driver)), timeout=60, interval=0.5)
    screen_is("the main menu", ["KESTRA FISHING PRODUCTS", "I, INDEX of CONTENTS", "Q, Quit: stop and return to DOS"],
              check_once=False)
    said[0] = len(w.heard(driver))

    w.tap_key(driver, "I")
    screen_is("the how-to screen", ["HOW TO USE THIS PROGRAM", "Press Any Key To Continue"])
    if driver.execute_script("return document.getElementById('key-space').getAttribute('aria-label')") != "Space, any key":
        w.fail("the bar's Space is not named for the how-to screen's any key")
    nothing_more("the how-to screen")
    w.tap(driver, "#key-space", "Space")
    page1 = ["R, READ", "P, PRINT", "C, COPY TO OTHER DRIVE", "Kestra Introduces The Graphite Pro Series Casting Rods",
             "Q, QUIT", "T, TO NEXT SCREEN", "B, BACK TO PREVIOUS SCREEN", "H, HELP"]
    screen_is("catalogue page 1", page1)

    # READ, a title, the pager to its end.
    nothing_more("page 1")
    w.tap_key(driver, "R")
    screen_is("READ page 1", ["SELECT ITEM TO BE READ", "A, Kestra Introduces The Graphite Pro Series Casting Rods",
                              "Y, Early Season Trout Go After Kestra's \"Dandy\" Brass Spinner", "Q, QUIT"])
    nothing_more("READ page 1")
    w.tap_key(driver, "A")
    text = screen_is("the release's first page", ["HARLOW FALLS, Wis., Jan. 8, 1990"])
    pager = driver.execute_script("return Array.from(document.querySelectorAll('#bar button')).map(b => b.getAttribute('aria-label'))")
    for name in ("Space, next page", "Esc, stop", "Q, stop"):
        if name not in pager:
            w.fail("the pager's bar lacks %r: %s" % (name, pager))
    while "End of document" not in text:
        nothing_more("a page of the release")
        w.tap(driver, "#key-space", "Space")
        text = screen_is("the release's next page", ["--"])
    w.tap(driver, "#key-space", "Space")
    screen_is("READ page 1 again", ["SELECT ITEM TO BE READ"])
    nothing_more("READ page 1")
    w.tap_key(driver, "B")
    screen_is("page 1 again", page1)

    # PRINT, a title, its download from the Files panel.
    nothing_more("page 1")
    w.tap_key(driver, "P")
    screen_is("PRINT page 1", ["SELECT ITEM TO BE PRINTED", "A, Kestra Introduces"])
    nothing_more("PRINT page 1")
    w.tap_key(driver, "A")
    # The same screen comes back: not announced again; the file is, in a
    # region of its own.
    printed = w.wait_until("the printed release offered",
                           lambda: [d for d in w.downloads(driver) if d[0] == "print"], timeout=30)
    w.wait_until("the printed file told", lambda: "ready to download" in driver.execute_script(
        "return document.getElementById('notices').textContent"))
    w.tap(driver, "#files-button", "Files")
    w.axe(driver, "the Files panel")
    w.tap(driver, "#printed a.download", "the printed release")
    if not w.fetch_in_page(driver, printed[0][2]).startswith(b"%PDF"):
        w.fail("the printed release is not a PDF")
    w.wait_until("the Files panel to close after the download",
                 lambda: driver.execute_script("return document.body.dataset.panel === 'hidden'"))

    # COPY to drive B:, a title.
    nothing_more("PRINT page 1")
    w.tap_key(driver, "B")
    screen_is("page 1 from PRINT", page1)
    nothing_more("page 1")
    w.tap_key(driver, "C")
    screen_is("the drive screen", ["Which drive do you want a file copied to?", "1, Drive B", "2, Drive C"])
    nothing_more("the drive screen")
    w.tap_key(driver, "1")
    screen_is("COPY page 1", ["SELECT ITEM TO BE COPIED"])
    nothing_more("COPY page 1")
    w.tap_key(driver, "A")
    copied = w.wait_until("the copied release offered", lambda: [d for d in w.downloads(driver) if d[0] == "B:"],
                          timeout=30)
    nothing_more("the copy")
    w.tap_key(driver, "B")
    screen_is("page 1 from COPY", page1)

    # Q: the end card, the files still there, then gone; a new session.
    w.tap_key(driver, "Q")
    w.wait_until("the end card", lambda: driver.execute_script("return !document.getElementById('end').hidden"))
    card = driver.execute_script("return document.getElementById('end').innerText")
    if "for %d seconds more" % KEEP not in card:
        w.fail("the end card does not say how long the files stay:\n" + card)
    if driver.execute_script("return document.querySelectorAll('#keys button, #hotspots .spot').length"):
        w.fail("the ended program's keys are still offered")
    w.axe(driver, "the end card")
    with zipfile.ZipFile(os.path.join(w.DEMO, "kit", "prod.zip")) as kit:
        release = kit.read("prod1")
    links = w.downloads(driver)
    if sorted(d[0] for d in links) != ["B:", "print"]:
        w.fail("the end card lists %s" % links)
    w.tap(driver, "#end a.download", "a download on the end card")
    for kind, name, url in links:
        body = w.fetch_in_page(driver, url)
        if kind == "print" and not body.startswith(b"%PDF"):
            w.fail("after the end, the printed release is not a PDF")
        if kind == "B:" and body.decode() != release.decode("cp437").replace("\r\n", "\n"):
            w.fail("after the end, the copy is not release prod1")
    w.wait_until("the files to show as gone", lambda: driver.execute_script(
        "return !document.querySelector('#end a') && document.querySelectorAll('#end li.gone').length === 2"),
        timeout=KEEP + 20)
    for kind, name, url in links:
        status, _ = server.get(url)
        if status != 404:
            w.fail("%s is still served after the time the card stated: %s" % (url, status))

    w.tap(driver, "#again", "Start a new session")
    w.wait_screen(driver, "NO GRAPHICS - if you can't display graphics")
    if w.downloads(driver) or driver.execute_script("return document.getElementById('files-count').textContent"):
        w.fail("the new session starts with files: %s" % w.downloads(driver))
    print("ok")
