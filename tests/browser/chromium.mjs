// Headless Chromium for the browser tests, driven by puppeteer-core: the
// chromium found on PATH (or CHROMIUM=path), a fresh profile, none of the
// browser's own network traffic. --no-sandbox only when running as root, where
// Chromium refuses to start without it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM=path)');
}

// `promise`, or a rejection saying `what` did not finish once `ms` have passed:
// a page that waits forever fails the test with the step it was at instead of
// holding the run until ctest's time-out. The bound is a guard against a
// hang, far above what a loaded machine takes, not a measure of speed.
export async function within(ms, promise, what) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => {
      Promise.resolve().then(() => (typeof what === 'function' ? what() : what)).catch((e) => `(${e.message})`)
        .then((text) => reject(new Error(`${text}: not finished after ${ms / 1000} s`)));
    }, ms);
  });
  try {
    return await Promise.race([promise, expired]);
  } finally {
    clearTimeout(timer);
  }
}

// Runs `body(browser)` in a browser that is closed, killed if it does not
// close, and whose profile is removed afterwards, whichever way `body` ends;
// the profile goes also when the script is ended by a signal (puppeteer then
// kills the browser and exits).
export async function withBrowser(body, extraArgs = []) {
  const profile = mkdtempSync(join(tmpdir(), 'kovrast-chromium-'));
  const removeProfile = () => rmSync(profile, { recursive: true, force: true });
  process.once('exit', removeProfile);
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, ...extraArgs];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
      defaultViewport: { width: 1280, height: 900, deviceScaleFactor: 1 } });
    return await body(browser);
  } finally {
    if (browser) {
      await within(10000, browser.close(), 'closing Chromium').catch(() => browser.process()?.kill('SIGKILL'));
    }
    process.off('exit', removeProfile);
    removeProfile();
  }
}

// Answers every request of `tab` and of its workers from `answer(url)`, which
// returns {status, contentType, body} or null for a request refused; refused
// ones are recorded in `refused`. The requests are paused and answered on the
// tab's own DevTools session, where Chromium pauses a dedicated worker's
// requests too. (puppeteer's setRequestInterception pairs each pause with the
// request's Network event, which for a worker comes on the worker's session;
// when the pause arrives first it answers there, where no Fetch domain exists,
// and the worker's fetch never ends.) data: URLs are never paused.
export async function serve(tab, answer) {
  const session = await tab.createCDPSession();
  const refused = [], open = new Map();
  session.on('Fetch.requestPaused', async ({ requestId, request }) => {
    open.set(requestId, request.url);
    try {
      const reply = answer(request.url);
      if (!reply) {
        refused.push(request.url);
        await session.send('Fetch.failRequest', { requestId, errorReason: 'BlockedByClient' });
      } else {
        const headers = reply.contentType ? [{ name: 'Content-Type', value: reply.contentType }] : [];
        await session.send('Fetch.fulfillRequest', { requestId, responseCode: reply.status, responseHeaders: headers,
          body: Buffer.from(reply.body ?? '').toString('base64') });
      }
    } catch (e) {
      refused.push(`${request.url}: ${e.message}`);
      await session.send('Fetch.failRequest', { requestId, errorReason: 'Failed' }).catch(() => {});
    }
    open.delete(requestId);
  });
  await session.send('Fetch.enable', { patterns: [{ urlPattern: '*' }] });
  return { refused, unanswered: () => [...open.values()] };
}

// Fails the test on every console error and uncaught exception of `page`.
export function collectErrors(page) {
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}

// The origin under which the engine tests' pages and files are answered: a
// name that no network resolves, so that nothing else is.
export const testOrigin = 'http://kovrast-test.invalid';

// What serve() answers for an engine's sheet test: a page that loads the
// engine's script from `dist` (mounted at /MOUNT/), and the converted files of
// `folder` under /sheet/; nothing else.
export function engineSheetAnswer(mount, dist, script, folder) {
  const page = `<!doctype html><meta charset="utf-8"><script src="/${mount}/${script}"></script><body></body>`;
  const types = { '.json': 'application/json', '.png': 'image/png', '.js': 'text/javascript' };
  const file = (name) => ({ status: 200, contentType: types[extname(name)], body: readFileSync(name) });
  return (url) => {
    if (!url.startsWith(`${testOrigin}/`)) return null;
    const path = new URL(url).pathname;
    if (path === '/') return { status: 200, contentType: 'text/html', body: page };
    if (path.startsWith(`/${mount}/`)) return file(join(dist, normalize(path.slice(mount.length + 2))));
    if (path.startsWith('/sheet/')) return file(join(folder, normalize(path.slice(7))));
    if (path === '/favicon.ico') return { status: 204 };
    return null;
  };
}

// A tab on the engine test's page (answered by `answer`, see
// engineSheetAnswer): its console errors, what was served, and stuck(), which
// tells where the page's work stopped (its window.kovrastStep) and which
// requests are unanswered, for a failure that names the step.
export async function openEnginePage(browser, engine, answer) {
  const tab = await browser.newPage();
  const errors = collectErrors(tab);
  const served = await serve(tab, answer);
  await tab.goto(`${testOrigin}/`);
  const stuck = async () => {
    const step = await within(5000, tab.evaluate(() => window.kovrastStep), 'asking the page').catch((e) => e.message);
    return `${engine} at "${step}", requests unanswered: [${served.unanswered()}]`;
  };
  return { tab, errors, served, stuck };
}

// The whole of an engine's sheet test, `node SCRIPT FOLDER EXPECTED.json`:
// the engine's script from node_modules/`dist` (its file `file`, mounted at
// /`mount`/), the page opened on it, `check(expected)` run in the page (it
// returns the problems it found), and every problem printed with the page's
// console errors and refused requests; exits 0 when there are none, 2 on a
// usage error. SwiftShader draws, chosen outright rather than left to a
// fallback. `bound` guards against a hang (a run takes a few seconds), so
// that one shows the step it stopped at instead of holding the run.
export async function runEngineSheetTest({ script, engine, mount, dist, file }, check, bound = 120000) {
  const [folder, expectedPath] = process.argv.slice(2);
  if (!folder || !expectedPath) {
    console.error(`usage: node ${script} FOLDER EXPECTED.json`);
    process.exit(2);
  }
  const expected = JSON.parse(readFileSync(expectedPath, 'utf8'));
  const answer = engineSheetAnswer(mount, join(dirname(fileURLToPath(import.meta.url)), 'node_modules', dist), file,
    folder);
  const problems = await withBrowser(async (browser) => {
    const { tab, errors, served, stuck } = await openEnginePage(browser, engine, answer);
    const found = await within(bound, tab.evaluate(check, expected), stuck);
    return [...found, ...errors.map((e) => `console: ${e}`), ...served.refused.map((u) => `refused: ${u}`)];
  }, ['--use-angle=swiftshader', '--enable-unsafe-swiftshader']).catch((e) => [e.message]);
  const name = script.replace(/\.mjs$/, '');
  for (const p of problems) console.log(p);
  console.log(problems.length ? `${name}: ${problems.length} problems` : `${name}: every frame and animation as expected`);
  process.exit(problems.length ? 1 : 0);
}
