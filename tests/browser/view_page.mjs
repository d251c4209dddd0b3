// node view_page.mjs MANIFEST [SCREENSHOT]
//
// kovrast-view.html in headless Chromium, opened from file://, on the files
// that web_page_test made with the project's writer and described in
// MANIFEST: {page, palette, fileCap, files: [{name, path, failed, stdout,
// error, batch, directions: [{direction, w, h, frames: [RGBA file of each
// frame]}]}], paged: {name, maxSize, batch}, big, downloads, examplePalette}. With SCREENSHOT, the page
// showing the bundled example in its palette is saved there at the end. Checks, every wait bounded:
//   - the page is ready without the network, and says its palette is grey
//     until the palette file is given (a frame then drawn in grey);
//   - with the files given through its file input: every frame of every
//     direction read back from its canvas at zoom 1 is kovrast's PCX frame
//     in the palette file's colours, index 0 clear; at zoom 3 each pixel is
//     a 3 x 3 square of the same colour (no smoothing);
//   - the report text is kovrast's standard output, and searching it finds
//     its lines; a cut file shows kovrast's error text;
//   - a file past the size cap is refused without being read;
//   - the exports (a frame's PNG, a direction's GIF, sheet.png, sheet.json)
//     are byte for byte the files kovrast-batch wrote, every page of the
//     sheet too where the page's size makes several (paged: the file and
//     kovrast-batch's folder of that --max-size), and a direction's strip
//     PNG holds kovrast's frames side by side;
//   - no console error or uncaught exception.
import { mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { collectErrors, withBrowser } from './chromium.mjs';

const [manifestPath, screenshot] = process.argv.slice(2);
const m = JSON.parse(readFileSync(manifestPath, 'utf8'));
const WAIT = 20000;  // ms: the longest any one step may take

let failures = 0;
function check(ok, what) {
  if (!ok) {
    ++failures;
    console.error(`FAILED: ${what}`);
  }
  return ok;
}

// Waits for `fn` in the page, failing with `what` when it does not come true in time.
async function waitFor(page, what, fn, ...args) {
  try {
    await page.waitForFunction(fn, { timeout: WAIT, polling: 50 }, ...args);
  } catch (e) {
    throw new Error(`timed out waiting for ${what}: ${e.message}`);
  }
}

async function openEntry(page, name) {
  await page.evaluate((n) => [...document.querySelectorAll('.entry')]
    .find((li) => li.querySelector('.name').textContent === n).click(), name);
  await waitFor(page, `the detail view of ${name}`, (n) => document.getElementById('detail').dataset.file === n, name);
}

async function setZoom(page, zoom) {
  await page.select('#zoom', String(zoom));
}

// The canvas of direction d: its frame number and its RGBA pixels.
function canvasPixels(page, d) {
  return page.evaluate((dir) => {
    const c = document.querySelector(`canvas[data-direction="${dir}"]`);
    if (!c) return null;
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    return { frame: Number(c.dataset.frame), w: c.width, h: c.height, rgba: Array.from(data) };
  }, d);
}

function sameBytes(a, b) { return a.length === b.length && a.every((v, i) => v === b[i]); }

function firstDifference(a, b, w) {
  for (let i = 0; i < Math.max(a.length, b.length); i += 4)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3])
      return `(${(i / 4) % w}, ${Math.floor(i / 4 / w)}): page ${a.slice(i, i + 4)}, kovrast ${b.slice(i, i + 4)}`;
  return 'none';
}

// Steps through every frame of the shown file and compares each direction's canvas.
async function checkFrames(page, file) {
  await setZoom(page, 1);
  if ((await page.$eval('#pause', (b) => b.textContent)) === 'Pause') await page.click('#pause');
  const count = file.directions.length ? file.directions[0].frames.length : 0;
  const shown = await page.$$eval('canvas[data-direction]', (cs) => cs.map((c) => Number(c.dataset.direction)));
  check(JSON.stringify(shown) === JSON.stringify(file.directions.map((d) => d.direction)),
    `${file.name}: canvases of directions ${shown}, kovrast's images of ${file.directions.map((d) => d.direction)}`);
  for (let step = 0; step < count; ++step) {
    for (const d of file.directions) {
      const got = await canvasPixels(page, d.direction);
      const where = `${file.name}, direction ${d.direction}, frame ${got.frame}`;
      if (!check(got.w === d.w && got.h === d.h, `${where}: canvas ${got.w} x ${got.h}, kovrast's ${d.w} x ${d.h}`))
        continue;
      const want = [...readFileSync(d.frames[got.frame])];
      check(sameBytes(got.rgba, want), `${where}: first different pixel ${firstDifference(got.rgba, want, d.w)}`);
    }
    await page.click('#step');
  }
  return count;
}

async function checkZoom(page, file) {
  const d = file.directions[0];
  await setZoom(page, 3);
  const got = await canvasPixels(page, d.direction);
  const want = [...readFileSync(d.frames[got.frame])];
  let ok = got.w === d.w * 3 && got.h === d.h * 3;
  for (let y = 0; ok && y < got.h; ++y)
    for (let x = 0; ok && x < got.w; ++x) {
      const s = 4 * (Math.floor(y / 3) * d.w + Math.floor(x / 3)), t = 4 * (y * got.w + x);
      for (let c = 0; c < 4; ++c) ok = ok && got.rgba[t + c] === want[s + c];
    }
  check(ok, `${file.name}: at zoom 3, not every pixel a 3 x 3 square of the frame's pixel`);
  await setZoom(page, 1);
}

async function waitForDownload(dir, name) {
  const path = join(dir, name);
  const end = Date.now() + WAIT;
  while (Date.now() < end) {
    const names = readdirSync(dir);
    if (names.includes(name) && !names.some((n) => n.endsWith('.crdownload'))) return readFileSync(path);
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for the download of ${name} (have: ${readdirSync(dir).join(', ')})`);
}

// An indexed PNG read back (node's zlib): its pixels as RGBA from its PLTE and tRNS chunks.
function pngAsRgba(bytes) {
  let at = 8, width = 0, height = 0, plte = null, trns = new Uint8Array(0);
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') width = data.readUInt32BE(0), height = data.readUInt32BE(4);
    else if (type === 'PLTE') plte = data;
    else if (type === 'tRNS') trns = data;
    else if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat)), rgba = [];
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const i = raw[y * (width + 1) + 1 + x], alpha = i < trns.length ? trns[i] : 255;
      rgba.push(...(alpha ? [plte[3 * i], plte[3 * i + 1], plte[3 * i + 2], alpha] : [0, 0, 0, 0]));
    }
  return { width, height, rgba };
}

let pagedChecked = false;  // whether the file of m.paged had its pages exported
async function checkExports(page, file, cdp) {
  const dir = join(m.downloads, file.name.replace(/[^A-Za-z0-9.-]/g, '_'));
  mkdirSync(dir, { recursive: true });
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  const d = file.directions[0].direction;
  // The frame shown now, as its PNG.
  const frame = (await canvasPixels(page, d)).frame;
  const two = String(d).padStart(2, '0');
  const exportsOf = [
    [`#export-frame-${d}`, `d${two}-f${String(frame).padStart(3, '0')}.png`],
    [`#export-gif-${d}`, `d${two}.gif`],
    ['#export-sheet-png', 'sheet.png'],
    ['#export-sheet-json', 'sheet.json'],
  ];
  for (const [button, name] of exportsOf) {
    await page.click(button);
    const got = await waitForDownload(dir, name);
    const want = readFileSync(join(file.batch, name));
    check(got.equals(want), `${file.name}: the export ${name} (${got.length} bytes) differs from kovrast-batch's ` +
      `(${want.length} bytes)`);
  }
  // In pages of a smaller size, as kovrast-batch --max-size writes them:
  // the first page from each button, the others from the buttons that then
  // appear. Taken from the links the page makes rather than from Chromium's
  // downloads, which it drops when several follow within a second.
  if (m.paged.name === file.name) {
    pagedChecked = true;
    await page.$eval('#export-max-size', (e, size) => { e.value = size; }, m.paged.maxSize);
    await page.evaluate(() => {
      window.kovrastSaved = {};
      window.kovrastClick = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function () {
        const name = this.download;
        window.kovrastSaved[name] = fetch(this.href).then((r) => r.arrayBuffer()).then((b) => {
          let text = '';
          const bytes = new Uint8Array(b);
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          return btoa(text);
        });
      };
    });
    const names = readdirSync(m.paged.batch).filter((n) => /^sheet(-[1-9][0-9]*)?\.(png|json)$/.test(n));
    check(names.includes('sheet-1.png'), `${file.name}: kovrast-batch wrote no second page`);
    for (const [button, kind] of [['#export-sheet-png', 'png'], ['#export-sheet-json', 'json']]) {
      const pages = names.filter((n) => n.endsWith(`.${kind}`)).sort((a, b) => a.length - b.length || (a < b ? -1 : 1));
      await page.evaluate(() => { window.kovrastSaved = {}; });
      await page.click(button);
      for (const [p, name] of pages.entries()) {
        if (p > 0) {
          const id = `export-sheet-page-${p}-${kind}`;
          await waitFor(page, `the button of ${name}`, (i) => document.getElementById(i), id);
          await page.click(`#${id}`);
        }
        await waitFor(page, `the export of ${name}`, (n) => window.kovrastSaved[n], name);
        const got = Buffer.from(await page.evaluate((n) => window.kovrastSaved[n], name), 'base64');
        check(got.equals(readFileSync(join(m.paged.batch, name))),
          `${file.name}: the export ${name} in pages of ${m.paged.maxSize} differs from kovrast-batch's`);
      }
      const more = await page.$$eval('#export-sheet-pages button', (bs) => bs.length);
      check(more === 2 * (pages.length - 1), `${file.name}: ${more} buttons for ${pages.length - 1} further pages`);
    }
    await page.evaluate(() => { HTMLAnchorElement.prototype.click = window.kovrastClick; });
    await page.$eval('#export-max-size', (e) => { e.value = 4096; });
  }
  // The direction's frames side by side, read back against kovrast's frames.
  const dd = file.directions[0];
  await page.click(`#export-strip-${d}`);
  const strip = pngAsRgba(await waitForDownload(dir, `d${two}.png`));
  let same = strip.width === dd.w * dd.frames.length && strip.height === dd.h;
  dd.frames.forEach((path, f) => {
    const want = readFileSync(path);
    for (let y = 0; same && y < dd.h; ++y)
      for (let x = 0; same && x < dd.w * 4; ++x) same = strip.rgba[(y * strip.width + f * dd.w) * 4 + x] === want[y * dd.w * 4 + x];
  });
  check(same, `${file.name}: the strip d${two}.png is not kovrast's frames side by side`);
  rmSync(dir, { recursive: true, force: true });
  return exportsOf.length + 1;
}

await withBrowser(async (browser) => {
  const page = await browser.newPage();
  const errors = collectErrors(page);
  let requests = 0;
  page.on('request', (r) => { if (!r.url().startsWith('file:') && !r.url().startsWith('blob:') &&
    !r.url().startsWith('data:')) ++requests; });
  await page.goto(`file://${m.page}`, { timeout: WAIT });
  await waitFor(page, 'the decoder to start', () => document.body.dataset.ready);
  const input = await page.$('#files');

  // Grey until a palette is given.
  const first = m.files.find((f) => !f.failed && f.directions.length);
  check((await page.$eval('#palette', (p) => p.textContent)).includes('grey'), 'the page does not say its palette is grey');
  await input.uploadFile(first.path);
  await waitFor(page, `${first.name} decoded`, () => document.querySelector('.entry')?.dataset.state === 'decoded');
  await openEntry(page, first.name);
  await setZoom(page, 1);
  const grey = await canvasPixels(page, first.directions[0].direction);
  const coloured = [...readFileSync(first.directions[0].frames[grey.frame])];
  const palette = readFileSync(m.palette);
  // The grey of each pixel's index, found from the palette file's colour that kovrast's frame gives it.
  const indexOf = new Map();
  for (let i = 255; i >= 0; --i) indexOf.set(`${palette[3 * i + 2]},${palette[3 * i + 1]},${palette[3 * i]}`, i);
  let greyOk = true;
  for (let i = 0; i < coloured.length; i += 4) {
    const index = coloured[i + 3] ? indexOf.get(`${coloured[i]},${coloured[i + 1]},${coloured[i + 2]}`) : 0;
    const want = index ? [index, index, index, 255] : [0, 0, 0, 0];
    greyOk = greyOk && want.every((v, c) => grey.rgba[i + c] === v);
  }
  check(greyOk, `${first.name}: without a palette file, a frame not in the grey palette`);

  // The palette file, then every file (the first again) and the one past the cap.
  await input.uploadFile(m.palette, ...m.files.map((f) => f.path), m.big);
  await waitFor(page, 'the palette file', () => document.getElementById('palette').dataset.palette === 'act1.dat');
  const count = m.files.length + 2;
  await waitFor(page, 'every file decoded', (n) => {
    const all = [...document.querySelectorAll('.entry')];
    return all.length === n && all.every((li) => li.dataset.state && li.dataset.state !== 'decoding');
  }, count);

  const cdp = await page.createCDPSession();
  let frames = 0, exported = 0;
  const entries = await page.$$eval('.entry', (lis) => lis.map((li) => li.querySelector('.name').textContent));
  for (const file of m.files) {
    const position = entries.lastIndexOf(file.name);
    await page.evaluate((i) => document.querySelectorAll('.entry')[i].click(), position);
    await waitFor(page, `the detail view of ${file.name}`, (n) => document.getElementById('detail').dataset.file === n,
      file.name);
    const state = await page.$eval('#detail', (e) => e.dataset.state);
    check(state === (file.failed ? 'failed' : 'decoded'), `${file.name}: state ${state}`);
    const stdout = readFileSync(file.stdout, 'utf8');
    const report = await page.$eval('#report', (p) => p.textContent);
    check(report === stdout, `${file.name}: the report text is not kovrast's standard output`);
    if (file.failed) {
      const error = await page.$eval('#error', (p) => p.textContent).catch(() => null);
      check(error === readFileSync(file.error, 'utf8'), `${file.name}: error text ${JSON.stringify(error)}`);
      continue;
    }
    if (!file.directions.length) continue;
    frames += await checkFrames(page, file) * file.directions.length;
    if (file === first) {
      await checkZoom(page, file);
      // Searching the report: every line that holds the text is marked.
      await page.type('#find', 'direction ');
      const found = await page.$eval('#matches', (e) => Number(e.dataset.count));
      check(found === stdout.split('direction ').length - 1, `${file.name}: ${found} matches of 'direction '`);
      exported += await checkExports(page, file, cdp);
    }
  }
  const exportable = m.files.filter((f) => !f.failed && f.directions.length && f !== first);
  if (exportable.length) {
    const other = exportable[exportable.length - 1];
    await openEntry(page, other.name);
    exported += await checkExports(page, other, cdp);
  }
  if (!pagedChecked) {
    await openEntry(page, m.paged.name);
    exported += await checkExports(page, m.files.find((f) => f.name === m.paged.name), cdp);
  }
  check(pagedChecked, `${m.paged.name}: its sheet's pages were not exported`);

  // The file past the cap: refused by its size, never read.
  const refused = await page.$$eval('.entry', (lis) => lis.map((li) => [li.dataset.state, li.textContent]));
  const big = refused.find(([, text]) => text.startsWith('huge.dcc'));
  check(big && big[0] === 'refused' && big[1].includes(`more than the ${m.fileCap} bytes`),
    `the file past the cap: ${JSON.stringify(big)}`);

  if (screenshot) {
    // The example in its own palette, its report searched.
    await input.uploadFile(m.examplePalette);
    await waitFor(page, 'the example palette', () => document.getElementById('palette').dataset.palette === 'act1.dat' &&
      document.getElementById('palette').textContent.includes('act1.dat'));
    await openEntry(page, 'walker.dcc');
    await page.select('#zoom', '3');
    await page.type('#find', 'box');
    await page.screenshot({ path: screenshot });
  }
  check(requests === 0, `${requests} requests left the page`);
  check(errors.length === 0, `console errors: ${errors.join('; ')}`);
  console.log(`${m.files.length} files, ${frames} frames read back, ${exported} exports compared`);
});
if (failures) {
  console.error(`${failures} checks failed`);
  process.exit(1);
}
