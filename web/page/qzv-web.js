// The qzv-web page: an 80 x 25 terminal on the visitor's own session, laid
// out for the window it is in; the screen's keys as buttons over the grid
// and in a bar beside it, for touch, mouse and keyboard alike; the screen's
// text for screen readers; the session's printed and copied files as
// downloads, kept for a while on an end card once the session is over.
'use strict';
(function () {
  const COLS = 80, ROWS = 25;
  const $ = (id) => document.getElementById(id);
  const statusLine = $('status');
  const lists = { print: $('printed'), copy: $('copied') };
  const grid = $('grid'), hotspots = $('hotspots'), bar = $('bar'), side = $('side');
  // Output that stops for this long means the program waits for a key.
  const SETTLED_MS = 150;
  // The room the panel takes beside the grid, and the least it needs below.
  const PANEL_WIDTH = 288, PANEL_BELOW = 150;
  // The key bar below the grid (rows of buttons) or beside it (columns):
  // on a touch screen it holds the screen's keys too, up to 21 of them.
  const touch = matchMedia('(pointer: coarse)').matches;
  const BAR_ROW = touch ? 162 : 56, BAR_COLUMNS = touch ? 168 : 112;

  function setState(state, text) {
    document.body.dataset.state = state;
    statusLine.textContent = text;
  }

  const term = new Terminal({
    cols: COLS,
    rows: ROWS,
    scrollback: 0,
    fontSize: 16,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    cursorBlink: false,
    theme: { background: '#000000', foreground: '#aaaaaa' },
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  // Sixel pictures, which slide draws for the logo show.
  term.loadAddon(new ImageAddon.ImageAddon({ sixelSupport: true, iipSupport: false }));
  term.open($('terminal'));
  // The drawn rows are read through the page's own copy of the text.
  const drawn = term.element.querySelector('.xterm-screen');
  for (const layer of term.element.querySelectorAll('.xterm-rows, canvas')) layer.setAttribute('aria-hidden', 'true');
  if (term.textarea) term.textarea.setAttribute('aria-label', 'Keys to the press kit');
  // Tab is no key of the kit's: it moves the focus on to the page's other
  // controls, so that the keyboard alone never stays caught in the terminal.
  term.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

  // ---- layout --------------------------------------------------------------

  // The grid stays 80 x 25: the font grows or shrinks until it just fits
  // the terminal's box. The fit add-on only measures; it never resizes.
  function fitFont() {
    for (let i = 0; i < 60; i++) {
      const room = fit.proposeDimensions();
      if (!room || !room.cols || !room.rows) return;
      const size = term.options.fontSize;
      let next = size;
      if (room.cols < COLS || room.rows < ROWS) next = size - 1;
      else if (room.cols > COLS && room.rows > ROWS) {
        const grow = Math.floor(size * Math.min(room.cols / COLS, room.rows / ROWS));
        next = grow > size ? Math.max(size + 1, grow - 1) : size;
      }
      next = Math.max(4, Math.min(72, next));
      if (next === size) return;
      term.options.fontSize = next;
    }
  }

  function pixelSize() {
    return drawn ? [Math.round(drawn.clientWidth), Math.round(drawn.clientHeight)] : [640, 400];
  }

  // The font a box of w x h would give, from the cell's size now.
  function fontFor(w, h) {
    const [gw, gh] = pixelSize();
    const size = term.options.fontSize;
    if (!gw || !gh) return 0;
    return size * Math.min(w / gw, h / gh);
  }

  // The grid gets the room: of the ways to place the key bar, the one with
  // the largest font; the panel goes beside the grid only where that keeps
  // nine tenths of that font, below it where the grid leaves room enough,
  // and otherwise behind the Files button.
  function layout() {
    const W = document.documentElement.clientWidth, H = document.documentElement.clientHeight;
    const portrait = H > W && W < 700;
    $('turn').hidden = !portrait;
    const hint = portrait ? $('turn').offsetHeight + 8 : 0;
    const ways = [];
    for (const panel of ['hidden', 'beside']) {
      const w = panel === 'beside' ? W - PANEL_WIDTH : W;
      ways.push({ panel, bar: 'below', w, h: H - BAR_ROW - hint });
      ways.push({ panel, bar: 'beside', w: w - BAR_COLUMNS, h: H - hint });
    }
    for (const way of ways) way.font = fontFor(way.w, way.h);
    const largest = (list) => list.reduce((a, b) => (b.font > a.font + 0.5 ? b : a));
    const alone = largest(ways.filter((way) => way.panel === 'hidden'));
    const beside = largest(ways.filter((way) => way.panel === 'beside'));
    const chosen = beside.font >= 0.9 * alone.font ? beside : alone;
    let panel = chosen.panel;
    document.body.dataset.bar = chosen.bar;
    grid.style.width = `${Math.floor(chosen.w)}px`;
    grid.style.height = `${Math.floor(chosen.h)}px`;
    fitFont();
    const [gw, gh] = pixelSize();
    if (panel === 'hidden' && chosen.bar === 'below' && H - hint - gh - BAR_ROW >= PANEL_BELOW) panel = 'below';
    // The box shrinks to the grid, so that what follows sits right by it.
    grid.style.width = `${gw}px`;
    grid.style.height = `${gh}px`;
    if (document.body.dataset.panel !== 'open' || panel !== 'hidden') document.body.dataset.panel = panel;
    $('files-button').hidden = panel === 'beside' || panel === 'below';
    placeHotspots();
  }

  // ---- the screen as keys and text ------------------------------------------

  let model = { keys: [], extra: [], lines: [] };
  let shownText = null;
  let settleTimer = 0;

  function rows() {
    const buffer = term.buffer.active;
    const out = [];
    for (let y = 0; y < ROWS; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      out.push(line ? line.translateToString(true) : '');
    }
    return out;
  }

  // A key to the program, as a key typed on the terminal would go.
  function press(bytes) {
    sendKeys(encoder.encode(bytes));
  }

  // The last way the visitor pointed: after a tap the device's keyboard is
  // not opened by giving the terminal the focus.
  let lastPointer = 'mouse';
  document.addEventListener('pointerdown', (event) => { lastPointer = event.pointerType || 'mouse'; }, true);
  function backToTerminal() {
    if (lastPointer !== 'touch') term.focus();
  }

  function keyButton(key, name, label) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'key';
    b.dataset.key = key;
    b.setAttribute('aria-label', name);
    if (label !== undefined) b.textContent = label;
    return b;
  }

  // Places to tap or click over the keys drawn on the screen: a key box
  // and its word, a "Q -" line, a title in READ, PRINT and COPY. They are
  // for pointing only; the same keys are buttons in #keys.
  function placeHotspots() {
    if (!drawn) return;
    const cw = drawn.clientWidth / COLS, ch = drawn.clientHeight / ROWS;
    const at = drawn.getBoundingClientRect(), box = grid.getBoundingClientRect();
    for (const spot of hotspots.children) {
      const k = model.keys[Number(spot.dataset.index)];
      const top = k.tall ? k.row - 0.5 : k.row;
      const height = k.tall ? 2 : 1;
      Object.assign(spot.style, {
        left: `${at.left - box.left + k.col * cw}px`,
        top: `${at.top - box.top + top * ch}px`,
        width: `${k.width * cw}px`,
        height: `${height * ch}px`,
      });
    }
  }

  function showKeys() {
    hotspots.replaceChildren(...model.keys.map((k, i) => {
      const spot = document.createElement('div');
      spot.className = 'spot';
      spot.dataset.key = k.key;
      spot.dataset.index = String(i);
      return spot;
    }));
    $('keys').replaceChildren(...model.keys.map((k) => keyButton(k.key, `${k.key}, ${k.name}`, k.key)));
    // The bar's Esc and Space are always there; a prompt's other keys join them.
    const extra = model.extra.filter((k) => k.key !== '\x1b' && k.key !== ' ');
    $('extra-keys').replaceChildren(...extra.map((k) => keyButton(k.key, k.name, k.name.split(',')[0])));
    const named = (key, plain) => model.extra.find((k) => k.key === key)?.name || plain;
    $('key-esc').setAttribute('aria-label', named('\x1b', 'Esc'));
    $('key-space').setAttribute('aria-label', named(' ', 'Space'));
    placeHotspots();
  }

  // Once the output has settled, a screen whose text is new is read out
  // once in the live region, and its keys become the buttons.
  function settled() {
    // Pictures come in layers of their own: drawn, not read.
    for (const layer of term.element.querySelectorAll('canvas:not([aria-hidden])')) layer.setAttribute('aria-hidden', 'true');
    const now = QzvScreen.read(rows());
    const text = now.lines.join('\n');
    model = now;
    if (text === shownText) return;
    shownText = text;
    showKeys();
    $('screen-text').replaceChildren(...now.lines.map((line) => {
      const p = document.createElement('p');
      p.textContent = line;
      return p;
    }));
    if (text) {
      const said = document.createElement('p');
      said.textContent = text;
      $('announce').replaceChildren(said);
    }
  }

  function written() {
    clearTimeout(settleTimer);
    settleTimer = setTimeout(settled, SETTLED_MS);
  }

  document.addEventListener('click', (event) => {
    const b = event.target.closest('button.key, .spot');
    if (!b || document.body.dataset.state !== 'live') return;
    press(b.dataset.key);
    backToTerminal();
  });
  $('keyboard').addEventListener('click', () => term.focus());

  // ---- files -----------------------------------------------------------------

  // The session's files in the order they came: one entry a name, a newer
  // one of the same name in the older one's place.
  let files = [];
  let printing = true;  // false: this server prints nothing, and the page says so
  let keptUntil = 0;  // ms since the epoch; 0 while the session runs
  let goneTimer = 0;

  function fileLabel(file) {
    const what = file.title || file.name;
    return file.kind === 'print' ? what : `${what} (${file.kind})`;
  }

  function fileItem(file) {
    const item = document.createElement('li');
    if (keptUntil && Date.now() >= keptUntil) {
      item.className = 'gone';
      item.textContent = `${fileLabel(file)}: gone (kept until ${new Date(keptUntil).toLocaleTimeString()})`;
      return item;
    }
    const link = document.createElement('a');
    link.href = file.url;
    link.download = file.name;
    link.textContent = fileLabel(file);
    link.className = 'download';
    link.dataset.kind = file.kind;
    item.append(link);
    if (file.original) {
      const raw = document.createElement('a');
      raw.href = file.original.url;
      raw.download = file.original.name;
      raw.className = 'original';
      raw.dataset.kind = file.kind;
      raw.textContent = 'as on the diskette';
      raw.setAttribute('aria-label', `${fileLabel(file)}, as on the diskette`);
      item.append(' (', raw, ')');
    }
    return item;
  }

  // The files are listed once: in the panel while the session runs, on
  // the end card after it.
  function showFiles() {
    const over = document.body.dataset.state === 'ended' || document.body.dataset.state === 'busy';
    for (const [kind, list] of Object.entries(lists)) {
      const mine = over ? [] : files.filter((f) => (kind === 'print') === (f.kind === 'print'));
      if (!mine.length) {
        const none = document.createElement('li');
        none.className = 'none';
        none.textContent = over ? 'Listed on the end card.'
          : kind === 'copy' ? 'Nothing copied yet: C on a catalogue page.'
            : printing ? 'Nothing printed yet: P on a catalogue page.' : 'This server does not print: PRINT gives no PDF here.';
        list.replaceChildren(none);
      } else {
        list.replaceChildren(...mine.map(fileItem));
      }
    }
    $('files-count').textContent = files.length && !over ? `(${files.length})` : '';
    const card = $('end-files');
    card.replaceChildren(...(over ? files.map(fileItem) : []));
    if (over && !files.length) {
      const none = document.createElement('li');
      none.className = 'none';
      none.textContent = 'Nothing was printed or copied.';
      card.append(none);
    }
  }

  function offer(file) {
    files = files.filter((f) => f.name !== file.name);
    files.push(file);
    showFiles();
    const told = document.createElement('p');
    told.textContent = `${file.kind === 'print' ? 'Printed' : `Copied to ${file.kind}`}: ${file.title || file.name}, ready to download under Files.`;
    $('notices').replaceChildren(told);
  }

  // A download leaves the focus on its link: the keys go back to the kit.
  document.addEventListener('click', (event) => {
    if (!event.target.closest('a[download]') || document.body.dataset.state !== 'live') return;
    setTimeout(() => (document.body.dataset.panel === 'open' ? showPanel(false) : backToTerminal()), 0);
  });

  function showPanel(open) {
    document.body.dataset.panel = open ? 'open' : 'hidden';
    $('files-button').setAttribute('aria-expanded', String(open));
    if (open) $('files-close').focus();
    else if (lastPointer === 'touch') $('files-button').focus({ preventScroll: true });
    else term.focus();
  }
  $('files-button').addEventListener('click', () => showPanel(document.body.dataset.panel !== 'open'));
  $('files-close').addEventListener('click', () => showPanel(false));
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && document.body.dataset.panel === 'open') showPanel(false);
  });

  // ---- the session ---------------------------------------------------------------

  const encoder = new TextEncoder();
  let socket = null;

  function sendKeys(bytes) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return;
    for (let at = 0; at < bytes.length; at += 4096) socket.send(bytes.subarray(at, at + 4096));
  }
  term.onData((data) => sendKeys(encoder.encode(data)));
  term.onBinary((data) => sendKeys(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255)));
  term.textarea?.addEventListener('focus', () => {
    if (document.body.dataset.state === 'live') statusLine.textContent = 'Your session is running. Keys go to the press kit.';
  });
  term.textarea?.addEventListener('blur', () => {
    if (document.body.dataset.state === 'live') statusLine.textContent = 'Your session is running. Click the screen, or use its key buttons, to go on.';
  });

  // The end card: the files stay downloadable until the server lets them
  // go, then show as gone.
  function ended(why, keepSeconds) {
    if (document.body.dataset.state === 'ended') return;
    setState('ended', `The session ended: ${why}.`);
    keptUntil = Date.now() + Math.max(0, keepSeconds) * 1000;
    $('end-why').textContent = `The session ended: ${why}.`;
    $('end-keep').textContent = keepSeconds > 0
      ? `Your printed and copied files can be downloaded here for ${keepSeconds >= 120 ? `${Math.round(keepSeconds / 60)} minutes` : `${keepSeconds} seconds`} more, until ${new Date(keptUntil).toLocaleTimeString()}; then they are gone.`
      : 'Your printed and copied files are no longer kept.';
    grid.hidden = true;
    $('end').hidden = false;
    // The screen and its keys are over with the program.
    model = { keys: [], extra: [], lines: [] };
    showKeys();
    $('screen-text').replaceChildren();
    shownText = null;
    showFiles();
    $('end').focus();
    clearTimeout(goneTimer);
    goneTimer = setTimeout(showFiles, Math.max(0, keptUntil - Date.now()) + 50);
  }

  function connect() {
    // The session's token: it names this visitor's socket and downloads,
    // and only this page knows it.
    const bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    const token = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    const [pw, ph] = pixelSize();
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const ws = new WebSocket(`${scheme}//${location.host}/session?t=${token}&px=${pw}x${ph}`);
    socket = ws;
    ws.binaryType = 'arraybuffer';
    ws.addEventListener('message', (event) => {
      if (ws !== socket) return;
      if (typeof event.data !== 'string') {
        term.write(new Uint8Array(event.data), written);
        return;
      }
      const message = JSON.parse(event.data);
      if (message.t === 'start') {
        printing = message.print !== false;
        showFiles();
        setState('live', 'Your session is running. Keys go to the press kit.');
        term.focus();
      } else if (message.t === 'file') {
        offer(message);
      } else if (message.t === 'full') {
        // The session runs on; what it copied last is not offered.
        statusLine.textContent = `Your session is running, but ${message.why}.`;
      } else if (message.t === 'end') {
        ended(message.why, Number(message.keep) || 0);
      } else if (message.t === 'busy') {
        ended('the press kit is busy, please try again in a few minutes', 0);
        setState('busy', `The press kit is busy: all of its ${message.sessions} places are taken. Please try again in a few minutes.`);
      }
    });
    ws.addEventListener('close', () => {
      if (ws !== socket) return;
      const state = document.body.dataset.state;
      if (state === 'live' || state === 'connecting') ended('the connection closed', 0);
    });
  }

  $('again').addEventListener('click', () => {
    clearTimeout(goneTimer);
    files = [];
    keptUntil = 0;
    showFiles();
    term.reset();
    $('end').hidden = true;
    grid.hidden = false;
    setState('connecting', 'Connecting\u2026');
    layout();
    connect();
  });

  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      layout();
      const [w, h] = pixelSize();
      if (socket && socket.readyState === WebSocket.OPEN) socket.send(`px ${w} ${h}`);
    }, 100);
  });

  // A reload or a closed tab ends the session: ask first.
  window.addEventListener('beforeunload', (event) => {
    if (document.body.dataset.state !== 'live') return;
    event.preventDefault();
    event.returnValue = '';
  });

  layout();
  showFiles();
  connect();
})();
