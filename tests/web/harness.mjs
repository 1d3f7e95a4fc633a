// What the browser tests and the browser benchmark share: a static server
// for build-web/ on 127.0.0.1 and Debian's chromium, headless, driven by
// puppeteer-core. Under /missing/ the same folder lacks stupid.it; under
// /broken/ its stupid.it is no module (the start of kwelm).
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

export function serve(folder) {
  const server = http.createServer((req, res) => {
    let url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let missing = false, broken = false;
    if (url.startsWith('/missing/')) { missing = true; url = url.slice('/missing'.length); }
    if (url.startsWith('/broken/')) { broken = true; url = url.slice('/broken'.length); }
    if (url.endsWith('/')) url += 'index.html';
    const file = path.join(folder, path.normalize(url));
    if (!file.startsWith(folder) || (missing && url === '/stupid.it') || !fs.existsSync(file) ||
        !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    if (broken && url === '/stupid.it') res.end(fs.readFileSync(path.join(folder, 'kwelm')).subarray(0, 4096));
    else fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export async function launch(buildWeb, extraArgs = []) {
  const require = createRequire(path.join(buildWeb, 'package.json'));
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tamblin-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-quic', '--autoplay-policy=no-user-gesture-required',
           '--disable-background-timer-throttling', '--disable-renderer-backgrounding', ...extraArgs],
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// Opens url and waits until document.body.dataset.state is one of states.
export async function open(browser, url, states, timeout = 30000) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(url);
  await waitState(page, states, timeout);
  return { page, errors };
}

export async function waitState(page, states, timeout = 30000) {
  await page.waitForFunction((s) => s.includes(document.body.dataset.state), { timeout, polling: 50 }, states);
  return page.evaluate(() => document.body.dataset.state);
}
