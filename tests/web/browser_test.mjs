// The page in headless chromium: node browser_test.mjs GROUP BUILD_WEB NATIVE_TAMBLIN
// GROUP is dialog, live, missing, offline or site; exits 0 when every check held.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { decodePng } from './png.mjs';
import { serve, launch, open, waitState } from './harness.mjs';

const [group, buildWebArg, nativeTamblin] = process.argv.slice(2);
const buildWeb = path.resolve(buildWebArg);
// The page is served from site/, which holds it alone, as a static host would.
const site = path.join(buildWeb, 'site');
if (!fs.existsSync(path.join(site, 'tamblin.wasm')) || !fs.existsSync(path.join(buildWeb, 'node_modules'))) {
  console.error(`no web build in ${buildWeb}: run make web (make test does)`);
  process.exit(1);
}
// What a static host needs, and nothing else.
const siteFiles = ['audio-worklet.js', 'index.html', 'kwelm', 'stupid.it', 'tamblin-page.js', 'tamblin.js',
  'tamblin.wasm'];

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const state = (page) => page.evaluate(() => document.body.dataset.state);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function traceLines(trace, kind) {
  return trace.split('\n').filter((l) => l.startsWith(kind + '\t')).map((l) => l.split('\t'));
}

const groups = {
  // The form from the template: texts, Tab order, Escape cancels, Enter
  // starts, a key ends the show.
  async dialog(browser, base) {
    const { page, errors } = await open(browser, base, ['dialog']);
    assert.equal(await page.title(), '[quorvex] - tamblin');
    assert.equal(await text(page, '#dialog .caption'), 'choose');
    const labels = await page.$$eval('#dialog label', (ls) => ls.map((l) => l.textContent));
    assert.deepEqual(labels, ['400x300x32 fullscreen', '400x300x16 fullscreen', '400x300 windowed',
      '400x300 window in 640x480x32 fullscreen', '400x300 window in 640x480x16 fullscreen',
      'play wonderful music']);
    assert.deepEqual(await page.$$eval('#dialog button', (bs) => bs.map((b) => b.textContent)),
      ['OK', 'Cancel', 'Ok', 'Cancel']);
    assert.equal(await page.$eval('#dialog input[type=text]', (e) => e.value),
      'this space was intentionally left blank');
    assert.deepEqual(await page.$$eval('#dialog input[type=radio], #dialog input[type=checkbox]',
      (is) => is.map((i) => i.checked)), [true, false, false, false, false, true]);
    const focused = () => page.evaluate(() => Number(document.activeElement.dataset.id));
    const order = [await focused()];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      order.push(await focused());
    }
    assert.deepEqual(order, [1, 2, 1000, 1001, 1005, 1008, 1], 'Tab order');
    await page.keyboard.press('Escape');
    assert.equal(await waitState(page, ['ended']), 'ended', 'Escape is Cancel');
    assert.match(await text(page, '#status'), /ended/);

    // The arrow keys move among the modes; Enter on the text field is the default button.
    const second = await open(browser, base + '?trace=1', ['dialog']);
    await second.page.click('#dialog input[type=radio]');
    await second.page.keyboard.press('ArrowDown');
    await second.page.keyboard.press('ArrowDown');
    await second.page.focus('#dialog input[type=text]');
    await second.page.keyboard.press('Enter');
    await waitState(second.page, ['running']);
    await second.page.waitForFunction(() => document.getElementById('trace').textContent.includes('\nframe\t'),
      { timeout: 10000 });
    assert.equal(await second.page.evaluate(() => window.tamblin.page.windowed), true, 'the third mode is a window');
    await second.page.keyboard.press('x');
    assert.equal(await waitState(second.page, ['ended'], 5000), 'ended', 'a key ends the show');
    assert.deepEqual([...errors, ...second.errors], []);
  },

  // A live show with sound: pacing, picture, syncs and sound; a click ends it.
  async live(browser, base) {
    const { page, errors } = await open(browser, base + '?mode=3&trace=1', ['dialog']);
    await page.click('#card'); // the gesture that starts sound
    await waitState(page, ['running']);
    await sleep(6000);
    const seen = await page.evaluate(() => {
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let lit = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 48) lit++;
      const a = window.tamblin.audio;
      return { lit, context: a.ctx && a.ctx.state, peak: a.peak, latencies: window.tamblin.page.syncLatencies };
    });
    await page.click('#screen');
    assert.equal(await waitState(page, ['ended'], 5000), 'ended', 'a click on the picture ends the show');
    const trace = await text(page, '#trace');
    const marks = traceLines(trace, 'frame').map((f) => Number(f[2]));
    const intervals = marks.slice(1).map((m, i) => m - marks[i]).sort((a, b) => a - b);
    const median = intervals[intervals.length >> 1];
    const syncs = traceLines(trace, 'sync');
    const latencies = seen.latencies.slice().sort((a, b) => a - b);
    console.log(`live: ${marks.length} frames, median interval ${median} ms, longest ${intervals.at(-1)} ms; ` +
      `${syncs.length} syncs, latency median ${latencies[latencies.length >> 1]?.toFixed(1)} ms, ` +
      `longest ${latencies.at(-1)?.toFixed(1)} ms; audio ${seen.context}, peak ${seen.peak.toFixed(3)}`);
    assert.ok(marks.length > 100, 'frames were traced');
    assert.ok(median >= 34 && median <= 35, `median frame interval ${median} ms`);
    assert.ok(intervals[0] >= 34, 'no two marks closer than 34 ms');
    assert.equal(traceLines(trace, 'frame').filter((f) => f[4] === '0').length, 0, 'no zero delta');
    assert.ok(seen.lit > 1000, 'the picture is not black');
    // The first seconds hold the arpeggio alone (instrument 1); the others come later.
    assert.ok(syncs.filter((s) => s[2] === '1').length >= 10, 'syncs of instrument 1 arrive');
    assert.equal(seen.context, 'running');
    assert.ok(seen.peak > 0.01, 'the sound is not silent');
    assert.deepEqual(errors, []);
  },

  // No module, or a file that is none: the desktop's message, in the page.
  async missing(browser, base) {
    for (const folder of ['missing', 'broken']) {
      const { page, errors } = await open(browser, base + folder + '/?mode=3&music=0', ['ended']);
      assert.equal(await text(page, '#message .caption'), 'zhomba', folder);
      assert.equal(await text(page, '#message p'), '.music not found.', folder);
      assert.equal(await page.$eval('#message', (e) => e.hidden), false, folder);
      // The error icon beside the text, as the desktop's box has it: a red disc
      // with a white cross, drawn by the page itself.
      const icon = await page.$eval('#message .icon', (e) => {
        const r = e.getBoundingClientRect();
        return { label: e.getAttribute('aria-label'), x: r.x, y: r.y, width: r.width, height: r.height };
      });
      assert.equal(icon.label, 'error', folder);
      assert.deepEqual([icon.width, icon.height], [32, 32], folder);
      const shot = decodePng(Buffer.from(await page.screenshot({
        clip: { x: icon.x, y: icon.y, width: icon.width, height: icon.height } })));
      const pixel = (x, y) => [...shot.rgb.subarray((y * shot.width + x) * 3, (y * shot.width + x) * 3 + 3)];
      const red = ([r, g, b]) => r > 180 && g < 60 && b < 60;
      const white = ([r, g, b]) => r > 230 && g > 230 && b > 230;
      assert.ok(white(pixel(16, 16)), `${folder}: the cross's middle is white, not ${pixel(16, 16)}`);
      for (const [x, y] of [[16, 4], [4, 16], [28, 16], [16, 28]])
        assert.ok(red(pixel(x, y)), `${folder}: the disc is red at ${x},${y}, not ${pixel(x, y)}`);
      assert.deepEqual(errors.filter((e) => !e.includes('404') && !e.includes('.music not found.')), [], folder);
    }
  },

  // site/ holds exactly the page's files, the same as the build's, and the
  // page plays from there alone.
  async site(browser, base) {
    const entries = fs.readdirSync(site, { withFileTypes: true });
    assert.deepEqual(entries.map((e) => e.name).sort(), siteFiles, 'the files in site/');
    for (const e of entries) {
      assert.ok(e.isFile(), `${e.name} is a plain file`);
      assert.ok(fs.readFileSync(path.join(site, e.name)).equals(fs.readFileSync(path.join(buildWeb, e.name))),
        `site/${e.name} is the build's`);
    }
    const { page, errors } = await open(browser, base + '?mode=3&music=0', ['running']);
    await page.keyboard.press('x');
    assert.equal(await waitState(page, ['ended'], 5000), 'ended', 'a key ends the show');
    assert.deepEqual(errors, []);
  },

  // The whole show on the virtual clock, against the native program.
  async offline(browser, base) {
    const positions = [100, 650, 1200, 1800];
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tamblin-web-'));
    try {
      const args = ['-C', buildWeb, '--render', 'null', '--trace', path.join(tmp, 'trace.tsv')];
      for (const p of positions) args.push('--snapshot', `${p}:${path.join(tmp, p + '.png')}`);
      execFileSync(nativeTamblin, args, { stdio: ['ignore', 'ignore', 'inherit'] });
      const native = fs.readFileSync(path.join(tmp, 'trace.tsv'), 'utf8');

      const { page, errors } = await open(browser, base + '?render=null&trace=1&snapshot=' + positions.join(','),
        ['ended'], 240000);
      assert.equal(await page.evaluate(() => document.body.dataset.exitCode), '0');
      const web = await text(page, '#trace');
      const count = (trace, instrument) => traceLines(trace, 'sync').filter((s) => s[2] === instrument).length;
      for (const instrument of ['1', '2', '7'])
        assert.equal(count(web, instrument), count(native, instrument), `syncs of instrument ${instrument}`);
      assert.equal(traceLines(web, 'frame').length, traceLines(native, 'frame').length, 'frames');
      assert.equal(web, native, 'the whole trace');

      const shots = await page.$$eval('img.snapshot', (is) => is.map((i) => [i.dataset.pos, i.src]));
      assert.deepEqual(shots.map((s) => Number(s[0])), positions);
      for (const [pos, url] of shots) {
        const a = decodePng(fs.readFileSync(path.join(tmp, pos + '.png')));
        const b = decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
        assert.deepEqual([b.width, b.height], [a.width, a.height]);
        let differing = 0;
        for (let i = 0; i < a.rgb.length; i += 3)
          if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) differing++;
        assert.equal(differing, 0, `pixels of the frame at position ${pos}`);
      }
      console.log(`offline: ${traceLines(web, 'frame').length} frames, ${traceLines(web, 'sync').length} syncs, ` +
        `trace and ${positions.length} frames equal to the native program's`);
      assert.deepEqual(errors, []);
    } finally {
      fs.rmSync(tmp, { recursive: true, force: true });
    }
  },
};

if (!groups[group]) {
  console.error(`unknown group ${group}`);
  process.exit(2);
}
const server = await serve(site);
const { browser, close } = await launch(buildWeb);
try {
  await groups[group](browser, `http://127.0.0.1:${server.address().port}/`);
} finally {
  await close();
  server.close();
}
