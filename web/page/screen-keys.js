// Reads the press kit's 80 x 25 screen from its rows of text: the keys it
// offers (key boxes, "Q -" lines, the "A-" letters of titles, a prompt's
// "(Space: next page, Esc or Q: stop)"), where each stands on the grid, and
// the screen's text in reading order for a screen reader, box lines left
// out and each key read as its letter and word ("R, READ").
'use strict';
const QzvScreen = (function () {
  // Line drawing, blocks and the catalogue's squares: drawn, never read.
  const DRAWN = /[\u2500-\u259f\u25a0\u25aa\u25ac]/g;
  const SPECIAL = { space: ' ', esc: '\x1b', escape: '\x1b', enter: '\r', return: '\r' };

  const clean = (text) => text.replace(DRAWN, ' ').replace(/\s+/g, ' ').trim();

  // A key's name as a prompt writes it ("Space", "Esc", "Q") as its bytes.
  function keyBytes(word) {
    const w = word.trim();
    if (w.length === 1) return w;
    return SPECIAL[w.toLowerCase()];
  }

  // Key boxes: the letter between two verticals, "│R│". A command button
  // goes on in the word right of the box ("│R│EAD": READ); a menu's box is
  // followed, after a gap, by what the key does.
  function keyBoxes(row, r, found) {
    const re = /│([^\s\u2500-\u259f])│/g;
    let m;
    while ((m = re.exec(row))) {
      const key = m[1];
      const start = m.index;
      let at = start + 3;
      let name;
      if (row[at] && /[A-Za-z]/.test(row[at])) {
        let end = at;
        while (end < row.length && !(row[end] === ' ' && row[end + 1] === ' ') && !/[\u2500-\u259f]/.test(row[end])) end++;
        name = key + row.slice(at, end);
        at = end;
      } else {
        let end = row.indexOf('│', at);
        if (end < 0) end = row.length;
        name = clean(row.slice(at, end));
        at = start + 3 + row.slice(start + 3, end).trimEnd().length;
      }
      found.push({ key, name: clean(name), row: r, col: start, width: Math.max(3, at - start), tall: true });
    }
  }

  // "Q -   QUIT: stop and return to DOS" inside a frame.
  function dashKeys(row, r, found) {
    const m = /(^|[│\s])([A-Za-z0-9]) -\s+([^│]*?)\s*(│|$)/d.exec(row);
    if (!m) return;
    const col = m.indices[2][0];
    found.push({ key: m[2], name: clean(m[3]), row: r, col, width: m.indices[3][1] - col, tall: true });
  }

  // "A- Kestra Introduces ..." on a READ, PRINT or COPY page.
  function titleKeys(row, r, found) {
    const m = /(^|\s)([A-Z])- (\S.*?)\s*$/d.exec(row);
    if (!m) return;
    const col = m.indices[2][0];
    found.push({ key: m[2], name: clean(m[3]), row: r, col, width: m.indices[3][1] - col, tall: false });
  }

  // "(Space: next page, Esc or Q: stop)", "(press any key)".
  function promptKeys(row, extra) {
    const m = /\(([^()]*)\)/.exec(row);
    if (!m) return;
    if (/any key/i.test(m[1])) {
      extra.push({ key: ' ', name: 'Space, any key' });
      return;
    }
    for (const part of m[1].split(',')) {
      const pair = /^\s*(.+?):\s*(.+?)\s*$/.exec(part);
      if (!pair) continue;
      for (const word of pair[1].split(/\s+or\s+/)) {
        const bytes = keyBytes(word);
        if (bytes) extra.push({ key: bytes, name: `${word.trim()}, ${pair[2]}` });
      }
    }
  }

  // The reading of one row: its keys as "X, WORD", each on a line of its
  // own, the rest of its text between them, in the order they stand.
  function rowLines(row, keys) {
    const lines = [];
    let at = 0;
    for (const k of keys) {
      const before = clean(row.slice(at, k.col));
      if (before) lines.push(before);
      lines.push(`${k.key}, ${k.name}`);
      at = k.col + k.width;
    }
    const rest = clean(row.slice(at));
    if (rest) lines.push(rest);
    return lines;
  }

  // The screen as keys and reading: `rows` are the 25 rows of the grid.
  function read(rows) {
    const keys = [];
    const extra = [];
    const lines = [];
    rows.forEach((text, r) => {
      const row = text.padEnd(80);
      const here = [];
      keyBoxes(row, r, here);
      if (!here.length) dashKeys(row, r, here);
      if (!here.length) titleKeys(row, r, here);
      promptKeys(row, extra);
      if (/press any key/i.test(row) && !extra.some((k) => k.key === ' ')) extra.push({ key: ' ', name: 'Space, any key' });
      here.sort((a, b) => a.col - b.col);
      lines.push(...rowLines(row, here));
      keys.push(...here);
    });
    return { keys, extra, lines };
  }

  return { read };
})();
