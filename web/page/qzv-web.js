// The qzv-web page: an 80 x 25 terminal on the visitor's own session, and
// the session's printed and copied files as downloads.
'use strict';
(function () {
  const COLS = 80, ROWS = 25;
  const statusLine = document.getElementById('status');
  const lists = { print: document.getElementById('printed'), copy: document.getElementById('copied') };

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
  term.open(document.getElementById('terminal'));

  // The grid stays 80 x 25: the font grows or shrinks until it just fits.
  // The fit add-on only measures here; it never resizes the terminal.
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
      next = Math.max(6, Math.min(72, next));
      if (next === size) return;
      term.options.fontSize = next;
    }
  }

  function pixelSize() {
    const screen = term.element.querySelector('.xterm-screen');
    return screen ? [Math.round(screen.clientWidth), Math.round(screen.clientHeight)] : [640, 400];
  }

  fitFont();

  // The session's token: it names this visitor's socket and downloads, and
  // only this page knows it.
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  const token = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  const [pw, ph] = pixelSize();
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(`${scheme}//${location.host}/session?t=${token}&px=${pw}x${ph}`);
  socket.binaryType = 'arraybuffer';
  const encoder = new TextEncoder();

  socket.addEventListener('message', (event) => {
    if (typeof event.data !== 'string') {
      term.write(new Uint8Array(event.data));
      return;
    }
    const message = JSON.parse(event.data);
    if (message.t === 'start') {
      setState('live', 'Your session is running. Keys go to the press kit.');
      term.focus();
    } else if (message.t === 'file') {
      offer(message);
    } else if (message.t === 'full') {
      // The session runs on; what it copied last is not offered.
      statusLine.textContent = `Your session is running, but ${message.why}.`;
    } else if (message.t === 'end') {
      setState('ended', `The session ended: ${message.why}. Reload the page for a new one.`);
    } else if (message.t === 'busy') {
      setState('busy', `The press kit is busy: all of its ${message.sessions} places are taken. Please try again in a few minutes.`);
    }
  });
  socket.addEventListener('close', () => {
    if (document.body.dataset.state === 'live' || document.body.dataset.state === 'connecting')
      setState('ended', 'The session ended: the connection closed. Reload the page for a new one.');
  });

  // Keys as the terminal sends them; a long paste goes in pieces well
  // under the server's largest message.
  function sendKeys(bytes) {
    if (socket.readyState !== WebSocket.OPEN) return;
    for (let at = 0; at < bytes.length; at += 4096) socket.send(bytes.subarray(at, at + 4096));
  }
  term.onData((data) => sendKeys(encoder.encode(data)));
  term.onBinary((data) => sendKeys(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255)));

  // A printed release or a copied file, as a download; a newer one of the
  // same name takes the older one's place.
  function offer(file) {
    const list = file.kind === 'print' ? lists.print : lists.copy;
    const label = file.kind === 'print' ? file.name : `${file.kind} ${file.name}`;
    const none = list.querySelector('.none');
    if (none) none.remove();
    let item = list.querySelector(`li[data-label="${CSS.escape(label)}"]`);
    if (!item) {
      item = document.createElement('li');
      item.dataset.label = label;
      list.appendChild(item);
    }
    const link = document.createElement('a');
    link.href = file.url;
    link.download = file.name;
    link.textContent = label;
    link.className = 'download';
    link.dataset.kind = file.kind;
    item.replaceChildren(link);
  }

  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      fitFont();
      const [w, h] = pixelSize();
      if (socket.readyState === WebSocket.OPEN) socket.send(`px ${w} ${h}`);
    }, 100);
  });

  // A reload or a closed tab ends the session: ask first.
  window.addEventListener('beforeunload', (event) => {
    if (document.body.dataset.state !== 'live') return;
    event.preventDefault();
    event.returnValue = '';
  });
})();
