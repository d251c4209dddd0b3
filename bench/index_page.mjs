// Times the index page of OUTDIR in headless Chromium: opening it from the
// disk, filtering (a few texts typed at once, then cleared) and sorting, each
// until the page has been laid out again. Prints one line per figure.
//
// Usage: node bench/index_page.mjs OUTDIR/index.html   (run where tests/browser's packages resolve)
import { pathToFileURL } from 'node:url';
import { withBrowser, collectErrors } from '../tests/browser/chromium.mjs';

const page = process.argv[2];
await withBrowser(async (browser) => {
  const tab = await browser.newPage();
  const errors = collectErrors(tab);
  const t0 = performance.now();
  await tab.goto(pathToFileURL(page).href, { waitUntil: 'load' });
  await tab.evaluate(() => new Promise(requestAnimationFrame));
  const opened = performance.now() - t0;
  const figures = await tab.evaluate(async () => {
    const settle = async () => { document.body.getBoundingClientRect(); await new Promise(requestAnimationFrame); };
    const time = async (change) => { const t = performance.now(); change(); await settle(); return performance.now() - t; };
    const filter = document.getElementById('filter'), sort = document.getElementById('sort');
    const type = (text) => time(() => { filter.value = text; filter.dispatchEvent(new Event('input')); });
    const out = { entries: document.querySelectorAll('#entries [data-path]').length };
    out['filter "9" (ms)'] = await type('9');
    out['filter "-09" (ms)'] = await type('-09');
    out['filter cleared (ms)'] = await type('');
    for (const key of ['frames', 'size', 'path'])
      out[`sort by ${key} (ms)`] = await time(() => { sort.value = key; sort.dispatchEvent(new Event('change')); });
    return out;
  });
  console.log(`   ${'entries'.padEnd(30)} ${figures.entries}`);
  console.log(`   ${'opened, laid out (ms)'.padEnd(30)} ${opened.toFixed(0)}`);
  for (const [k, v] of Object.entries(figures)) if (k !== 'entries') console.log(`   ${k.padEnd(30)} ${v.toFixed(0)}`);
  if (errors.length) console.log(`   console errors: ${errors.join('; ')}`);
});
