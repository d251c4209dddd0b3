'use strict';
// kovrast-view: DCC files decoded in the page by kovrast's decoding library
// compiled to WebAssembly, in a worker (decoder_worker.js); their directions
// animated side by side, the report as kovrast prints it, and the exports
// that kovrast-batch writes, made in the page.

const FILE_CAP = @KOVRAST_WEB_FILE_CAP@;      // the largest file that the page reads, in bytes
const MEMORY_CAP = @KOVRAST_WEB_MEMORY_CAP@;  // the decoder's memory cap in the page, in bytes
const VERSION = '@KOVRAST_VERSION@';
const PALETTE_BYTES = 768;                    // act1.dat: 256 entries of blue, green, red

const $ = (id) => document.getElementById(id);
function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}
const mib = (bytes) => `${Math.round(bytes / 1048576)} MiB`;
const two = (n) => String(n).padStart(2, '0');
const three = (n) => String(n).padStart(3, '0');

// The worker, started from the script inlined in the page (a page opened
// from the disk may load no other file); a new one after a failure.
class Decoder {
  constructor() {
    this.url = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));
    this.pending = new Map();
    this.next = 1;
    this.start();
  }
  start() {
    this.worker = new Worker(this.url);
    this.worker.onmessage = (e) => {
      const waiting = this.pending.get(e.data.id);
      if (!waiting) return;
      this.pending.delete(e.data.id);
      if (e.data.broken) this.restart();
      if (e.data.problem !== undefined) waiting.reject(new Error(e.data.problem));
      else waiting.resolve(e.data);
    };
    this.worker.onerror = (e) => {
      e.preventDefault();
      this.restart(`the decoder stopped: ${e.message || 'an error'}`);
    };
  }
  // Ends the worker (and what it keeps), failing every request still open.
  restart(why = 'the decoder was restarted') {
    this.worker.terminate();
    const open = [...this.pending.values()];
    this.pending.clear();
    this.start();
    for (const w of open) w.reject(new Error(why));
  }
  ask(message, transfer = []) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage({ id, ...message }, transfer);
    });
  }
}
const decoder = new Decoder();

// The palette: index i's colour as r, g, b; grey until a palette file is given.
let palette = { name: '', rgb: Uint8Array.from({ length: PALETTE_BYTES }, (_, i) => Math.floor(i / 3)) };
let colours = new Uint32Array(256);  // RGBA of each index as the canvas stores it; index 0 clear
function setPalette(name, bytes) {
  const rgb = new Uint8Array(PALETTE_BYTES);
  // As kovrast reads act1.dat: blue, green, red; 0 past the end of a short file.
  for (let i = 0; i < 256; ++i)
    for (let c = 0; c < 3; ++c) rgb[3 * i + c] = bytes[3 * i + 2 - c] ?? 0;
  palette = { name, rgb };
  paletteChanged();
}
function paletteChanged() {
  const rgba = new Uint8Array(colours.buffer);
  for (let i = 0; i < 256; ++i) {
    rgba.set([palette.rgb[3 * i], palette.rgb[3 * i + 1], palette.rgb[3 * i + 2], i ? 255 : 0], 4 * i);
  }
  rgba.fill(0, 0, 4);
  $('palette').textContent = palette.name
    ? `Palette: ${palette.name}.`
    : 'Palette: built-in grey (index i is grey i); open act1.dat or another 768-byte palette to colour the frames.';
  $('palette').dataset.palette = palette.name;
  if (player) player.draw();
}

// The files opened, in order; each {name, file (a File), li, state, result, message}.
const entries = [];
let player = null;
let shown = null;

function isPalette(file) {
  const name = file.name.toLowerCase();
  if (name.endsWith('.dcc')) return false;
  return name.endsWith('.dat') || name.endsWith('.pal') || file.size === PALETTE_BYTES;
}

function entryFacts(entry) {
  if (entry.state === 'decoding') return 'decoding...';
  if (entry.state === 'refused') return entry.message;
  const r = entry.result;
  if (!r) return entry.message || '';
  const frames = r.dirs.reduce((n, d) => n + d.decoded.filter(Boolean).length, 0);
  const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
  return `${entry.state === 'failed' ? 'failed; ' : ''}${plural(r.directions, 'direction')}, ` +
    `${plural(r.frames, 'frame')} each` +
    ` (${frames} decoded), box ${r.box.w} x ${r.box.h}; ${r.ms.toFixed(1)} ms`;
}

function showEntry(entry) {
  entry.li.className = `entry ${entry.state}`;
  entry.li.dataset.state = entry.state;
  if (entry.result) entry.li.dataset.ms = entry.result.ms;
  entry.li.querySelector('.facts').textContent = entryFacts(entry);
  if (shown === entry) open(entry);
}

async function decodeEntry(entry) {
  entry.state = 'decoding';
  showEntry(entry);
  try {
    const bytes = await entry.file.arrayBuffer();
    const result = await decoder.ask({ op: 'decode', name: entry.name, bytes }, [bytes]);
    for (const d of result.dirs) d.pixels = d.pixels && new Uint8Array(d.pixels.buffer || d.pixels);
    entry.result = result;
    entry.state = result.failed ? 'failed' : 'decoded';
  } catch (e) {
    entry.state = 'refused';
    entry.message = `${entry.name}: ${e.message}`;
  }
  showEntry(entry);
}

function addFiles(list) {
  const files = [...list];
  for (const file of files.filter(isPalette)) {
    if (file.size > FILE_CAP) continue;
    file.arrayBuffer().then((b) => setPalette(file.name, new Uint8Array(b)));
  }
  for (const file of files.filter((f) => !isPalette(f))) {
    const li = element('li', 'entry');
    li.tabIndex = 0;
    li.append(element('div', 'name', file.name), element('div', 'facts'));
    const entry = { name: file.name, file, li, state: 'decoding' };
    li.addEventListener('click', () => open(entry));
    li.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); open(entry); } });
    $('entries').append(li);
    entries.push(entry);
    if (file.size > FILE_CAP) {
      // Refused before it is read: a DCC file is far smaller.
      entry.state = 'refused';
      entry.message = `${file.name}: a file of ${file.size} bytes, more than the ${FILE_CAP} bytes ` +
        `(${mib(FILE_CAP)}) that this page reads`;
      showEntry(entry);
    } else {
      decodeEntry(entry);
    }
    if (!shown) open(entry);
  }
}

// The direction canvases of one file, animated together.
class Player {
  constructor(entry, view) {
    this.entry = entry;
    this.view = view;
    this.frame = 0;
    this.frames = entry.result.frames;
    this.playing = true;
    this.timer = 0;
    this.canvases = [];
  }
  zoom() { return Number(this.view.zoom.value) || 1; }
  speed() { return Math.max(10, Number(this.view.speed.value) || 100); }
  layout() {
    const zoom = this.zoom();
    for (const { canvas, d } of this.canvases) {
      canvas.width = d.w * zoom;
      canvas.height = d.h * zoom;
      const checker = 8 * Math.max(2, zoom);  // two squares a side
      canvas.style.backgroundSize = `${checker}px ${checker}px`;
    }
    this.draw();
  }
  draw() {
    const zoom = this.zoom();
    for (const { canvas, d } of this.canvases) {
      const ctx = canvas.getContext('2d');
      ctx.imageSmoothingEnabled = false;
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      const f = this.frame % Math.max(1, this.frames);
      canvas.dataset.frame = f;
      canvas.dataset.decoded = d.decoded[f] ? 'yes' : 'no';
      if (!d.decoded[f]) continue;
      const image = new ImageData(d.w, d.h);
      const out = new Uint32Array(image.data.buffer);
      const area = d.w * d.h;
      const pixels = d.pixels.subarray(f * area, (f + 1) * area);
      for (let i = 0; i < area; ++i) out[i] = colours[pixels[i]];
      if (zoom === 1) {
        ctx.putImageData(image, 0, 0);
      } else {
        const one = new OffscreenCanvas(d.w, d.h);
        one.getContext('2d').putImageData(image, 0, 0);
        ctx.drawImage(one, 0, 0, d.w * zoom, d.h * zoom);
      }
    }
    this.view.status.textContent = `frame ${this.frame + 1} of ${this.frames}` + (this.playing ? '' : ' (paused)');
  }
  schedule() {
    clearTimeout(this.timer);
    if (this.playing && this.frames > 1)
      this.timer = setTimeout(() => { this.frame = (this.frame + 1) % this.frames; this.draw(); this.schedule(); },
        this.speed());
  }
  toggle() {
    this.playing = !this.playing;
    this.view.pause.textContent = this.playing ? 'Pause' : 'Play';
    this.draw();
    this.schedule();
  }
  step() {
    if (this.playing) this.toggle();
    this.frame = (this.frame + 1) % Math.max(1, this.frames);
    this.draw();
  }
  stop() { clearTimeout(this.timer); }
}

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = element('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function exportError(view, e) { view.exportStatus.textContent = `Export failed: ${e.message}`; }

async function exportFrame(view, entry, d, direction) {
  const f = player.frame % Math.max(1, player.frames);
  if (!d.decoded[f]) return;
  const area = d.w * d.h;
  const pixels = d.pixels.slice(f * area, (f + 1) * area);
  try {
    const r = await decoder.ask({ op: 'png', width: d.w, height: d.h, pixels, rgb: palette.rgb }, [pixels.buffer]);
    download(`d${two(direction)}-f${three(f)}.png`, r.png, 'image/png');
  } catch (e) { exportError(view, e); }
}

// The decoded frames of a direction.
function decodedFrames(d) {
  const area = d.w * d.h, frames = [];
  d.decoded.forEach((ok, f) => { if (ok) frames.push(d.pixels.slice(f * area, (f + 1) * area)); });
  return frames;
}

async function exportStrip(view, entry, d, direction) {
  // The direction's frames left to right, each at the direction box's size.
  const frames = decodedFrames(d);
  if (!frames.length) return;
  const width = d.w * frames.length, pixels = new Uint8Array(width * d.h);
  frames.forEach((p, i) => { for (let y = 0; y < d.h; ++y) pixels.set(p.subarray(y * d.w, (y + 1) * d.w), y * width + i * d.w); });
  try {
    const r = await decoder.ask({ op: 'png', width, height: d.h, pixels, rgb: palette.rgb }, [pixels.buffer]);
    download(`d${two(direction)}.png`, r.png, 'image/png');
  } catch (e) { exportError(view, e); }
}

async function exportGif(view, entry, d, direction) {
  const frames = decodedFrames(d);
  if (!frames.length) return;
  try {
    const delayCs = Math.floor((player.speed() + 5) / 10);
    const r = await decoder.ask({ op: 'gif', width: d.w, height: d.h, frames, rgb: palette.rgb, delayCs },
      frames.map((p) => p.buffer));
    download(`d${two(direction)}.gif`, r.gif, 'image/gif');
  } catch (e) { exportError(view, e); }
}

// The sheet's first page, its image or its JSON; where the frames need more
// than one page of the size, a button for each page's image and JSON
// (sheet-1.png, sheet-1.json ...), each downloaded when asked: a browser
// stops a page that downloads several files at once.
async function exportSheet(view, entry, what) {
  try {
    const bytes = await entry.file.arrayBuffer();
    const maxSize = Number(view.maxSize.value) || 4096;
    const r = await decoder.ask({ op: 'sheet', name: entry.name, bytes, rgb: palette.rgb, delayMs: player.speed(),
      maxSize }, [bytes]);
    const save = (p, kind) => {
      const stem = p === 0 ? 'sheet' : `sheet-${p}`;
      if (kind === 'png') download(`${stem}.png`, r.pages[p].png, 'image/png');
      else download(`${stem}.json`, new TextEncoder().encode(r.pages[p].json), 'application/json');
    };
    save(0, what);
    const more = [];
    for (let p = 1; p < r.pages.length; ++p)
      for (const kind of ['png', 'json']) {
        const button = element('button', '', `sheet-${p}.${kind}`);
        button.id = `export-sheet-page-${p}-${kind}`;
        button.addEventListener('click', () => save(p, kind));
        more.push(button);
      }
    view.pages.replaceChildren(...(more.length ? [element('span', 'hint', `${r.pages.length} pages:`), ...more] : []));
  } catch (e) { exportError(view, e); }
}

// The report, searchable: every match marked, Enter going to the next.
function reportView(text) {
  const pre = element('pre');
  pre.id = 'report';
  pre.textContent = text;
  const find = Object.assign(element('input'), { type: 'search', id: 'find', placeholder: 'Find in the report' });
  find.setAttribute('aria-label', 'Find in the report');
  const count = element('span', 'hint');
  count.id = 'matches';
  let marks = [], current = -1;
  const MAX_MARKS = 5000;
  find.addEventListener('input', () => {
    const q = find.value;
    marks = [];
    current = -1;
    if (!q) { pre.textContent = text; count.textContent = ''; return; }
    const parts = [];
    let at = 0, n = 0;
    for (let i = text.indexOf(q); i >= 0 && n < MAX_MARKS; i = text.indexOf(q, i + q.length), ++n) {
      parts.push(document.createTextNode(text.slice(at, i)));
      const m = element('mark', '', q);
      marks.push(m);
      parts.push(m);
      at = i + q.length;
    }
    parts.push(document.createTextNode(text.slice(at)));
    pre.replaceChildren(...parts);
    count.textContent = marks.length ? `${marks.length}${marks.length === MAX_MARKS ? '+' : ''} matches` : 'no match';
    count.dataset.count = marks.length;
    if (marks.length) go(0);
  });
  const go = (i) => {
    if (current >= 0) marks[current].classList.remove('current');
    current = (i + marks.length) % marks.length;
    marks[current].classList.add('current');
    marks[current].scrollIntoView({ block: 'nearest' });
  };
  find.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && marks.length) { e.preventDefault(); go(current + (e.shiftKey ? -1 : 1)); }
  });
  const bar = element('div', 'find');
  bar.append(element('strong', '', 'Report'), find, count);
  return [bar, pre];
}

function open(entry) {
  if (player) player.stop();
  player = null;
  shown = entry;
  for (const e of entries) e.li.setAttribute('aria-selected', String(e === entry));
  const detail = $('detail');
  detail.dataset.file = entry.name;
  detail.dataset.state = entry.state;
  const parts = [element('h2', '', entry.name), element('p', '', entryFacts(entry))];
  const r = entry.result;
  if (!r) {
    if (entry.state === 'decoding') {
      // A file that takes long holds up the files after it: stopping ends the
      // worker, and every file still waiting for it.
      const stop = element('button', '', 'Stop decoding');
      stop.id = 'stop';
      stop.addEventListener('click', () => decoder.restart('decoding stopped'));
      parts.push(stop);
    }
    detail.replaceChildren(...parts);
    return;
  }
  if (r.failed && r.error) {
    const pre = element('pre', 'error', r.error);
    pre.id = 'error';
    parts.push(pre);
  }
  const view = {
    pause: element('button', '', 'Pause'),
    step: element('button', '', 'Step'),
    speed: Object.assign(element('input'), { type: 'number', min: 10, max: 10000, step: 10, value: 100 }),
    zoom: element('select'),
    checker: Object.assign(element('input'), { type: 'checkbox', checked: true }),
    status: element('span', 'hint'),
    exportStatus: element('span', 'hint'),
  };
  for (const k of ['pause', 'step', 'speed', 'zoom', 'checker']) view[k].id = k;
  for (let z = 1; z <= 8; ++z) view.zoom.append(Object.assign(element('option', '', `${z}\u00d7`), { value: z }));
  const withPixels = r.dirs.filter((d) => d.w > 0 && d.h > 0);
  const side = withPixels.reduce((m, d) => Math.max(m, d.w, d.h), 1);
  view.zoom.value = Math.max(1, Math.min(4, Math.floor(160 / side)));
  const label = (text, input, after = '') => { const l = element('label', '', text); l.append(input, after); return l; };
  const controls = element('div', 'controls');
  controls.append(view.pause, view.step, label('Speed ', view.speed, ' ms a frame'), label('Zoom ', view.zoom),
    label('', view.checker, ' Checkerboard'), view.status);
  const directions = element('div');
  directions.id = 'directions';
  const exports = element('div', 'exports');
  if (withPixels.length && !r.failed) {
    const sheetPng = element('button', '', 'sheet.png'), sheetJson = element('button', '', 'sheet.json');
    sheetPng.id = 'export-sheet-png';
    sheetJson.id = 'export-sheet-json';
    sheetPng.addEventListener('click', () => exportSheet(view, entry, 'png'));
    sheetJson.addEventListener('click', () => exportSheet(view, entry, 'json'));
    view.maxSize = Object.assign(element('input'), { type: 'number', min: 16, max: 65536, step: 1, value: 4096 });
    view.maxSize.id = 'export-max-size';
    view.pages = element('span');
    view.pages.id = 'export-sheet-pages';
    exports.append(element('strong', '', 'Export'), sheetPng, sheetJson, label('pages of at most ', view.maxSize, ' pixels a side'),
      view.pages,
      element('span', 'hint', 'as kovrast-batch --sheet writes them; each direction below: its frame, its frames, its GIF'),
      view.exportStatus);
  }
  if (withPixels.length) parts.push(controls, directions, exports);
  else parts.push(element('p', 'hint', 'No direction has pixels.'));
  parts.push(...reportView(r.stdout));
  detail.replaceChildren(...parts);

  const p = new Player(entry, view);
  r.dirs.forEach((d, direction) => {
    if (d.w <= 0 || d.h <= 0) return;
    const canvas = element('canvas', 'checker');
    canvas.dataset.direction = direction;
    canvas.setAttribute('aria-label', `direction ${direction}`);
    const caption = element('figcaption', '', `d${two(direction)}`);
    const buttons = [['PNG', 'frame', exportFrame], ['strip', 'strip', exportStrip], ['GIF', 'gif', exportGif]];
    for (const [text, kind, run] of buttons) {
      const b = element('button', '', text);
      b.id = `export-${kind}-${direction}`;
      b.title = { frame: 'this frame as PNG', strip: 'the frames side by side as PNG', gif: 'the animation as GIF' }[kind];
      b.addEventListener('click', () => run(view, entry, d, direction));
      caption.append(b);
    }
    const figure = element('figure');
    figure.append(canvas, caption);
    directions.append(figure);
    p.canvases.push({ canvas, d, direction });
  });
  player = p;
  p.layout();
  p.schedule();
  view.pause.addEventListener('click', () => p.toggle());
  view.step.addEventListener('click', () => p.step());
  view.zoom.addEventListener('change', () => p.layout());
  view.speed.addEventListener('change', () => p.schedule());
  view.checker.addEventListener('change', () => {
    for (const { canvas } of p.canvases) canvas.className = view.checker.checked ? 'checker' : 'plain';
  });
}

$('files').addEventListener('change', (e) => { addFiles(e.target.files); e.target.value = ''; });
document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  addFiles(e.dataTransfer.files);
});
$('limits').textContent = `kovrast ${VERSION}. Files up to ${mib(FILE_CAP)}; decoding holds up to ` +
  `${mib(MEMORY_CAP)} a file, as kovrast would under that cap.`;
paletteChanged();
decoder.ask({ op: 'ping' }).then((r) => { document.body.dataset.ready = r.version; });
