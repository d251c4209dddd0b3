// node index_decode.mjs INDEX_HTML MANIFEST
//
// kovrast-batch's index page decoding a DCC file given to its detail view
// (the decoder of kovrast-view.html inside it), in headless Chromium.
// MANIFEST: {entry (the entry's folder), dcc (its DCC file), other (another
// DCC file), palette (a palette file other than the tree's), directions:
// [{direction, w, h, frames: [RGBA file of each frame in that palette]}]}.
// Checks, every wait bounded: the other file is refused as not the entry's;
// the entry's file and the palette given, every frame of every direction on
// its canvas is kovrast's frame in that palette; no console error.
import { readFileSync } from 'node:fs';
import { collectErrors, withBrowser } from './chromium.mjs';

const [indexPath, manifestPath] = process.argv.slice(2);
const m = JSON.parse(readFileSync(manifestPath, 'utf8'));
const WAIT = 20000;
let failures = 0;
const check = (ok, what) => { if (!ok) { ++failures; console.error(`FAILED: ${what}`); } };
async function waitFor(page, what, fn, ...args) {
  try {
    await page.waitForFunction(fn, { timeout: WAIT, polling: 50 }, ...args);
  } catch (e) {
    const status = await page.$eval('#decode-status', (s) => s.textContent).catch(() => '(none)');
    throw new Error(`timed out waiting for ${what} (the status says: ${status}): ${e.message}`);
  }
}

await withBrowser(async (browser) => {
  const page = await browser.newPage();
  const errors = collectErrors(page);
  await page.goto(`file://${indexPath}`, { timeout: WAIT });
  await page.click(`.entry[data-path="${m.entry}"]`);
  await waitFor(page, 'the decoding input', () => document.getElementById('decode-files'));
  await page.select('#zoom', '1');
  await page.click('#pause');
  const input = await page.$('#decode-files');

  await input.uploadFile(m.other);
  await waitFor(page, 'the other file refused', () => /not this entry's file/.test(
    document.getElementById('decode-status').textContent));
  check(await page.$$eval('canvas[data-source="decoded"]', (c) => c.length) === 0,
    'the other file was drawn in place of the entry\'s');

  await input.uploadFile(m.dcc, m.palette);
  await waitFor(page, 'the entry\'s file decoded', () => / decoded in the page, drawn in palette /.test(
    document.getElementById('decode-status').textContent));
  let frames = 0;
  const count = m.directions[0].frames.length;
  for (let step = 0; step < count; ++step) {
    for (const d of m.directions) {
      const got = await page.evaluate((dir) => {
        const c = document.querySelector(`canvas[data-direction="${dir}"]`);
        return { frame: Number(c.dataset.frame), source: c.dataset.source, w: c.width, h: c.height,
          rgba: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data) };
      }, d.direction);
      const want = [...readFileSync(d.frames[got.frame])];
      const same = got.source === 'decoded' && got.w === d.w && got.h === d.h && got.rgba.every((v, i) => v === want[i]);
      check(same, `direction ${d.direction}, frame ${got.frame}: not kovrast's frame in the given palette`);
      ++frames;
    }
    await page.click('#step');
  }
  check(errors.length === 0, `console errors: ${errors.join('; ')}`);
  console.log(`${frames} frames drawn from the decoded file`);
});
if (failures) {
  console.error(`${failures} checks failed`);
  process.exit(1);
}
