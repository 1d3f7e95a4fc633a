// make bench-web: compose_frame per frame in headless chromium beside the
// native show_bench in the same run, and the page's size as a server that
// compresses with gzip would send it.
//   node bench_web.mjs BUILD_WEB NATIVE_SHOW_BENCH
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { serve, launch, open } from './harness.mjs';

const buildWeb = path.resolve(process.argv[2]);
const showBench = process.argv[3];

const native = {};
const report = JSON.parse(execFileSync(showBench,
  ['--benchmark_filter=BM_ComposeFrame', '--benchmark_format=json', '--benchmark_min_time=1'],
  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }));
for (const b of report.benchmarks) native[b.name.split('/')[1]] = b.real_time;

const server = await serve(buildWeb);
const { browser, close } = await launch(buildWeb);
const web = {};
try {
  const { page } = await open(browser, `http://127.0.0.1:${server.address().port}/bench/`, ['ended'], 60000);
  for (const line of (await page.$eval('#result', (e) => e.textContent)).trim().split('\n')) {
    const [name, us] = line.split('\t');
    if (us) web[name] = Number(us);
  }
} finally {
  await close();
  server.close();
}

console.log('compose_frame per frame (microseconds)');
console.log('state          native   browser   ratio');
for (const name of Object.keys(web)) {
  const n = native[name];
  console.log(`${name.padEnd(12)} ${n.toFixed(0).padStart(8)} ${web[name].toFixed(0).padStart(9)} ` +
    `${(web[name] / n).toFixed(2).padStart(7)}`);
}

console.log('\nthe page as sent with gzip (bytes)');
let raw = 0, packed = 0;
for (const f of ['index.html', 'tamblin-page.js', 'audio-worklet.js', 'tamblin.js', 'tamblin.wasm', 'stupid.it',
                 'kwelm']) {
  const data = fs.readFileSync(path.join(buildWeb, f));
  const z = zlib.gzipSync(data, { level: 9 }).length;
  raw += data.length;
  packed += z;
  console.log(`${f.padEnd(18)} ${String(data.length).padStart(9)} ${String(z).padStart(9)}`);
}
console.log(`${'total'.padEnd(18)} ${String(raw).padStart(9)} ${String(packed).padStart(9)}`);
