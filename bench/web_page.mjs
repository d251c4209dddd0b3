// node web_page.mjs PAGE FILE REPEATS: kovrast-view.html in headless Chromium
// (tests/browser/chromium.mjs), opened from file://, then FILE given through
// its file input REPEATS times, one after the other. Prints two lines:
//   ready MS           from the start of the page's load to its decoder
//                      answering (the page usable)
//   decode MS MS ...   each time the worker's call of kovrast_open_path took
import { withBrowser } from '../tests/browser/chromium.mjs';

const [pagePath, file, repeats] = process.argv.slice(2);
const WAIT = 120000;
await withBrowser(async (browser) => {
  const page = await browser.newPage();
  const start = Date.now();
  await page.goto(`file://${pagePath}`);
  await page.waitForFunction(() => document.body.dataset.ready, { timeout: WAIT, polling: 5 });
  const ready = await page.evaluate(() => performance.now());
  console.log(`ready ${ready.toFixed(1)} (${Date.now() - start} ms in all with the browser's side)`);
  const input = await page.$('#files');
  const times = [];
  for (let i = 0; i < Number(repeats); ++i) {
    await input.uploadFile(file);
    await page.waitForFunction((n) => {
      const li = document.querySelectorAll('.entry')[n];
      return li && li.dataset.state && li.dataset.state !== 'decoding';
    }, { timeout: WAIT, polling: 20 }, i);
    const [state, ms] = await page.evaluate((n) => {
      const li = document.querySelectorAll('.entry')[n];
      return [li.dataset.state, Number(li.dataset.ms)];
    }, i);
    if (state !== 'decoded') throw new Error(`${file}: ${state} in the page`);
    times.push(ms.toFixed(3));
  }
  console.log(`decode ${times.join(' ')}`);
});
