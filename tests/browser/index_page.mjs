// kovrast-batch's index page opened from the disk (file://) in headless
// Chromium, as a person would: no console error and nothing asked of any
// network; one entry per file in path order, failed ones with their
// messages and only the figures their reports read; the text filter and the
// status filter; the sorts (failed first is one of them); the detail view of
// a failed file, with its whole error text and links to its folder and
// report that lead to files on the disk; and the detail view of one
// converted file, whose canvases show frame 0 of each direction with the
// right pixels (whole-number zoom, the checkerboard behind transparent
// pixels) once paused and stepped there.
//
// Usage: node index_page.mjs OUTDIR EXPECTED.json [SCREENSHOT.png]
//   EXPECTED.json  {"entries": [folder, ...] (in path order),
//                  "failed": {folder: {"message", "error", "figures"}},
//                  "filter": {"text", "matches": [folder, ...]},
//                  "detail": {"folder", "links": [text, ...],
//                             "directions": {"D": {"w", "h", "rgba": base64}}}}
// Exit status 0 when everything matches; every mismatch is printed.
import { readFileSync } from 'node:fs';
import { existsSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { join } from 'node:path';
import { withBrowser, collectErrors } from './chromium.mjs';

const [outdir, expectedPath, screenshot] = process.argv.slice(2);
if (!outdir || !expectedPath) {
  console.error('usage: node index_page.mjs OUTDIR EXPECTED.json [SCREENSHOT.png]');
  process.exit(2);
}
const expected = JSON.parse(readFileSync(expectedPath, 'utf8'));
const problems = [];
const check = (ok, text) => { if (!ok) problems.push(text); };
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const checkerColours = ['200,200,200', '240,240,240'];  // index_page.html's --checker-dark and --checker-light

await withBrowser(async (browser) => {
  const page = await browser.newPage();
  const errors = collectErrors(page);
  const elsewhere = [];
  page.on('request', (r) => { if (!/^(file|data):/.test(r.url())) elsewhere.push(r.url()); });
  await page.goto(pathToFileURL(join(outdir, 'index.html')).href, { waitUntil: 'load' });

  // The entries shown, in their order.
  const shown = () => page.$$eval('#entries [data-path]', (els) =>
    els.filter((e) => getComputedStyle(e).display !== 'none').map((e) => e.dataset.path));
  const entries = await shown();
  check(same(entries, expected.entries), `entries ${entries}, expected ${expected.entries} (by path)`);
  const failed = Object.keys(expected.failed);
  for (const [folder, { message, figures }] of Object.entries(expected.failed)) {
    const text = await page.$eval(`[data-path="${folder}"]`, (e) => e.textContent).catch(() => '');
    check(text.includes(message), `${folder}: message "${message}" not shown in "${text}"`);
    check(text.includes(figures), `${folder}: figures "${figures}" not shown in "${text}"`);
  }

  // The status filter: each status alone, then all again.
  const converted = expected.entries.filter((f) => !failed.includes(f));
  for (const [status, want] of [['failed', failed], ['converted', converted], ['all', expected.entries]]) {
    await page.select('#status', status);
    const got = await shown();
    check(same(got, want), `status ${status}: ${got}, expected ${want}`);
    const counts = await page.$eval('#counts', (e) => e.textContent);
    check(counts.startsWith(`${expected.entries.length} files, ${failed.length} failed`), `counts "${counts}"`);
  }

  // Failed first: one sort among the others, failed files then by path.
  await page.select('#sort', 'failed');
  const failedFirst = await shown();
  check(same(failedFirst, [...expected.entries.filter((f) => failed.includes(f)), ...converted]),
    `failed first: ${failedFirst}`);
  await page.select('#sort', 'path');

  // A failed file's detail view: its whole error text, and its links, each
  // to a file or folder that is there.
  const linksShown = async () => page.$$eval('#links a', (els) => els.map((a) => [a.textContent, a.href]));
  const checkLinks = async (folder, want) => {
    const links = await linksShown();
    check(same(links.map(([text]) => text), want), `${folder}: links ${links.map(([t]) => t)}, expected ${want}`);
    for (const [text, href] of links)
      check(href.startsWith('file:') && existsSync(fileURLToPath(href)),
        `${folder}: link ${text} to ${href} leads nowhere`);
  };
  for (const [folder, { error, links }] of Object.entries(expected.failed)) {
    await page.click(`[data-path="${folder}"]`);
    const text = await page.$eval('#error', (e) => e.textContent).catch(() => '');
    check(text === error, `${folder}: error text "${text}", expected "${error}"`);
    await checkLinks(folder, links);
  }

  // The filter, as typed; then cleared.
  await page.type('input[type=search]', expected.filter.text);
  const filtered = await shown();
  check(same([...filtered].sort(), [...expected.filter.matches].sort()),
    `filter "${expected.filter.text}": ${filtered}, expected ${expected.filter.matches}`);
  await page.$eval('input[type=search]', (e) => { e.value = ''; e.dispatchEvent(new Event('input')); });
  check((await shown()).length === expected.entries.length, 'the cleared filter does not show every entry');

  // Sorted by frames: the most frames first, a file whose frames were not read last.
  await page.select('#sort', 'frames');
  const frames = await shown();
  const index = JSON.parse(readFileSync(join(outdir, 'index.json'), 'utf8'));
  const count = Object.fromEntries(index.files.map((f) => [f.folder, f.frames ?? -1]));
  check(frames.every((f, i) => i === 0 || count[frames[i - 1]] >= count[f]), `sorted by frames: ${frames}`);
  await page.select('#sort', 'path');

  // Thumbnails: drawn for the converted entries in view.
  await page.waitForFunction(() => document.querySelector('.thumb > div'), { timeout: 5000 }).catch(() =>
    problems.push('no thumbnail drawn'));

  // The detail view, chosen with the keyboard.
  const want = expected.detail;
  await page.focus(`[data-path="${want.folder}"]`);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#detail canvas[data-direction]');
  await checkLinks(want.folder, want.links);
  await page.click('#pause');
  const zoom = 3;
  await page.select('#zoom', String(zoom));
  const directions = await page.$$eval('#detail canvas[data-direction]', (els) => els.map((e) => e.dataset.direction));
  check(same(directions, Object.keys(want.directions)), `canvases for directions ${directions}, expected ${Object.keys(want.directions)}`);
  for (let i = 0; i < 300; ++i) {
    const at = await page.$$eval('#detail canvas', (els) => els.map((e) => e.dataset.frame));
    if (at.every((f) => f === '0')) break;
    await page.click('#step');
  }
  for (const [d, frame] of Object.entries(want.directions)) {
    const canvas = await page.$(`#detail canvas[data-direction="${d}"]`);
    if (!canvas) continue;
    const size = await canvas.evaluate((c) => [c.width, c.height, c.dataset.frame]);
    check(same(size, [frame.w * zoom, frame.h * zoom, '0']), `d${d}: canvas ${size}, expected ${frame.w * zoom},${frame.h * zoom} at frame 0`);
    // What the canvas shows on the screen, read back through an image of it.
    const shot = await canvas.screenshot({ encoding: 'base64' });
    const seen = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const c = document.createElement('canvas');
      c.width = image.width, c.height = image.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(image, 0, 0);
      return { w: c.width, h: c.height, pixels: Array.from(ctx.getImageData(0, 0, c.width, c.height).data) };
    }, shot);
    if (seen.w !== frame.w * zoom || seen.h !== frame.h * zoom) {
      problems.push(`d${d}: shows ${seen.w} x ${seen.h}`);
      continue;
    }
    const rgba = Buffer.from(frame.rgba, 'base64');
    let wrong = 0, first = '';
    for (let y = 0; y < seen.h; ++y)
      for (let x = 0; x < seen.w; ++x) {
        const s = (y * seen.w + x) * 4, e = (Math.floor(y / zoom) * frame.w + Math.floor(x / zoom)) * 4;
        const got = seen.pixels.slice(s, s + 3).join();
        const ok = rgba[e + 3] === 0 ? checkerColours.includes(got) : got === Array.from(rgba.slice(e, e + 3)).join();
        if (!ok && wrong++ === 0) first = `at ${x},${y}: ${got} for ${Array.from(rgba.slice(e, e + 4))}`;
      }
    check(wrong === 0, `d${d}: ${wrong} of ${seen.w * seen.h} screen pixels differ, first ${first}`);
  }
  if (screenshot) {
    await page.select('#zoom', '2');
    await page.click('#pause');
    await page.screenshot({ path: screenshot });
  }
  for (const e of errors) problems.push(`console: ${e}`);
  for (const u of elsewhere) problems.push(`asked for ${u}`);
});

for (const p of problems) console.log(p);
console.log(problems.length ? `index_page: ${problems.length} problems` : 'index_page: as expected');
process.exit(problems.length ? 1 : 0);
