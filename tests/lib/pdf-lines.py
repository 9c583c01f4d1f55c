"""python3 pdf-lines.py PDF < TEXT: exits 0 when pdftotext, in its layout
mode at the printer's fixed pitch (Courier 10: 6 points a column), reads
from PDF the lines of TEXT (UTF-8) as the print filter lays them out, page
by page: a form feed starts a page, 60 lines fill one, a line wider than 88
columns goes on in the next, tabs stop every eight columns, every column
where it stands behind the left margin. Blank lines count, but not at the
top or the foot of a page, where pdftotext cannot see them. Otherwise shows
the first page that differs and exits 1."""
import difflib
import subprocess
import sys

WIDTH, PAGE = 88, 60
PITCH, MARGIN = "6", 7  # points a column; columns of the 0.6 inch left margin


def set_line(line):
    """The rows one line of text takes on paper."""
    out, row = [], ""
    for c in line:
        for c in (" " * (8 - len(row) % 8) if c == "\t" else c):
            if len(row) == WIDTH:
                out.append(row)
                row = ""
            row += c
    return out + [row]


def pages_of_text(text):
    pages = []
    for sheet in text.replace("\r", "").split("\f"):
        # A form feed that ends its line leaves no line behind it.
        if sheet.startswith("\n") and pages:
            sheet = sheet[1:]
        if sheet.endswith("\n"):
            sheet = sheet[:-1]
        rows = [r for line in sheet.split("\n") for r in set_line(line)] if sheet else []
        pages += [rows[at:at + PAGE] for at in range(0, len(rows), PAGE)] or [[]]
    return pages


def trimmed(rows):
    rows = [r.rstrip() for r in rows]
    while rows and not rows[0]:
        rows.pop(0)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pdf-lines.py PDF < TEXT")
    text = sys.stdin.read()
    if not text.strip():
        sys.exit("pdf-lines.py: no text to compare with")
    run = subprocess.run(["pdftotext", "-fixed", PITCH, "-enc", "UTF-8", sys.argv[1], "-"], capture_output=True)
    if run.returncode != 0:
        sys.exit("pdftotext cannot read %s: %s" % (sys.argv[1], run.stderr.decode(errors="replace")))
    got = run.stdout.decode("utf-8").split("\f")
    if got and not got[-1].strip():
        got.pop()  # pdftotext ends every page, the last too, with a form feed
    want = pages_of_text(text)
    # A text that ends in a form feed has no last page of its own.
    if len(want) > 1 and not want[-1]:
        want.pop()
    want = [trimmed(p) for p in want]
    got = [trimmed(p.split("\n")) for p in got]
    for page in got:
        for row in page:
            if row and not row.startswith(" " * MARGIN):
                sys.exit("%s: a line starts in the left margin: %r" % (sys.argv[1], row))
    got = [[row[MARGIN:] for row in page] for page in got]
    if want == got:
        return
    print("%s: %d pages, the text lays out as %d" % (sys.argv[1], len(got), len(want)), file=sys.stderr)
    for n in range(max(len(want), len(got))):
        w = want[n] if n < len(want) else []
        g = got[n] if n < len(got) else []
        if w != g:
            print("page %d differs:" % (n + 1), file=sys.stderr)
            sys.stderr.writelines(l + "\n" for l in difflib.unified_diff(w, g, "text", "pdf", lineterm="", n=2))
            break
    sys.exit(1)


main()
