// The links of every entry of kovrast-batch's index page, opened from the
// disk (file://) in headless Chromium: each entry's detail view is opened in
// turn, and each of its links must name, byte for byte, a file or folder that
// exists below OUTDIR, whatever bytes the folder's name holds.
//
// Usage: node index_links.mjs OUTDIR EXPECTED.json
//   EXPECTED.json  {"entries": N, "links": [text, ...] (of every entry)}
// Exit status 0 when everything matches; every mismatch is printed.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { withBrowser, collectErrors } from './chromium.mjs';

const [outdir, expectedPath] = process.argv.slice(2);
if (!outdir || !expectedPath) {
  console.error('usage: node index_links.mjs OUTDIR EXPECTED.json');
  process.exit(2);
}
const expected = JSON.parse(readFileSync(expectedPath, 'utf8'));
const problems = [];
const check = (ok, text) => { if (!ok) problems.push(text); };

// A file URL's path as the bytes it names: each %XX one byte, the rest as
// UTF-8, as the file system is given it.
function pathBytes(href) {
  const path = new URL(href).pathname;
  const bytes = [];
  for (let i = 0; i < path.length; ++i) {
    if (path[i] === '%') {
      bytes.push(parseInt(path.slice(i + 1, i + 3), 16));
      i += 2;
    } else {
      bytes.push(...Buffer.from(path[i], 'utf8'));
    }
  }
  return Buffer.from(bytes);
}

await withBrowser(async (browser) => {
  const page = await browser.newPage();
  const errors = collectErrors(page);
  await page.goto(pathToFileURL(join(outdir, 'index.html')).href, { waitUntil: 'load' });
  const entries = await page.$$('#entries .entry');
  const folders = new Set();
  check(entries.length === expected.entries, `${entries.length} entries, expected ${expected.entries}`);
  for (const [i, entry] of entries.entries()) {
    await entry.click();
    await page.waitForSelector('#links a');
    const links = await page.$$eval('#links a', (els) => els.map((a) => [a.textContent, a.href]));
    const texts = links.map(([text]) => text);
    check(JSON.stringify(texts) === JSON.stringify(expected.links), `entry ${i}: links ${texts}`);
    for (const [text, href] of links)
      check(existsSync(pathBytes(href)), `entry ${i}: ${text} ${href} names nothing on the disk`);
    check(new Set(links.map(([, href]) => href)).size === links.length, `entry ${i}: two links the same`);
    folders.add(links.find(([text]) => text === 'folder')?.[1]);
  }
  check(folders.size === entries.length, `${folders.size} folders linked for ${entries.length} entries`);
  check(errors.length === 0, `console errors: ${errors.join('; ')}`);
});

for (const p of problems) console.log(p);
process.exit(problems.length ? 1 : 0);
