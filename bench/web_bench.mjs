// The browser build's figures, for the bench table: each demo's JavaScript
// and WebAssembly gzipped, the time from navigation to its first picture on
// the loopback server, and a frame's cost in the page against the native
// frame (both at the headless pace, as many frames as they can); then what
// the machine and the page cost a refresh with no program drawing: a run
// paused by its script, in the page and natively.
//   node bench/web_bench.mjs SITE NATIVE_BUILD
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import zlib from 'node:zlib';

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, '../tests/web/package.json'));
const { chromium } = require('playwright-core');
const { start } = await import(path.join(here, '../web/serve.mjs'));

const [site, native] = process.argv.slice(2).map((p) => path.resolve(p));
const demos = ['litcube', 'paircube', 'pathsolid', 'gridspin', 'starvector', 'wiresync'];
// Frames are cheap: a run of 3,000 is over in milliseconds, and its
// start-up's jitter swamps it; in the page, the first tenth of a second or so
// runs in the browser's quick first compilation of the module, before its
// optimised one. 300,000 last about a second.
const frames = 300000;
const nativeFrames = 300000;

const gz = (file) => zlib.gzipSync(fs.readFileSync(path.join(site, file)), { level: 9 }).length;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A native headless run of `script`, in milliseconds of wall time.
function nativeRun(demo, script) {
  const env = { ...process.env, MODE13_DISPLAY: 'headless', MODE13_SCRIPT: script, MODE13_SEED: '1',
    MODE13_DOS_DIR: path.join(native, 'pathsolid-data') };
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-bench-'));
  const t0 = process.hrtime.bigint();
  const run = spawnSync(path.join(native, 'programs', demo), { env, cwd, stdio: 'ignore' });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  fs.rmSync(cwd, { recursive: true, force: true });
  if (run.status !== 0) throw new Error(`${demo} ended with ${run.status ?? run.signal}: ${run.error ?? ""}`);
  return ms;
}

// A program's run of `script(n)` in the page at the headless pace, in ms
// from its start to its end.
async function pageRun(demo, script) {
  const s = await inPage(`${server.url}/play.html?demo=${demo}&seed=1&pace=virtual&script=${script}`,
    () => globalThis.mode13.state === 'ended' || globalThis.mode13.state === 'failed');
  if (s.state !== 'ended') throw new Error(`${demo} in the page: ${s.error}`);
  return s.endedAt - s.startedAt;
}

// The cost of one of n frames, in us: a long run less a short one, so that
// start-up drops out; the median of three.
async function pageFrame(demo, script, n) {
  const runs = [];
  for (let i = 0; i < 3; i++) runs.push(await pageRun(demo, script(n)) - await pageRun(demo, script(0)));
  return median(runs) * 1000 / n;
}
function nativeFrame(demo, script, n) {
  return median([0, 1, 2].map(() => nativeRun(demo, script(n)) - nativeRun(demo, script(0)))) * 1000 / n;
}

const server = await start(site);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const end = (demo) => (demo === 'wiresync' ? 'esc-down' : 'x');

async function inPage(url, until) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(until, null, { timeout: 60000 });
  const values = await page.evaluate(() => ({ ...globalThis.mode13, dumps: undefined }));
  await page.close();
  return values;
}

console.log(`web (emscripten ${spawnSync('emcc', ['--version']).stdout?.toString().split('\n')[0].replace(/^.*?(\d+\.\d+\.\d+).*$/, '$1') ?? '?'}, ` +
  `headless ${(await browser.version())}, loopback server)`);
console.log('');
console.log('demo          js gz KB  wasm gz KB  first picture ms  frame us  native us  x native');
for (const demo of demos) {
  const js = gz(`${demo}.js`) / 1024, wasm = gz(`${demo}.wasm`) / 1024;
  const firsts = [];
  for (let i = 0; i < 5; i++) {
    const state = await inPage(`${server.url}/play.html?demo=${demo}&seed=1`, () => globalThis.mode13.firstPictureAt !== undefined);
    firsts.push(state.firstPictureAt);
  }
  const web = await pageFrame(demo, (n) => `${n + 1}:${end(demo)}`, frames);
  const nat = nativeFrame(demo, (n) => `${n + 1}:${end(demo)}`, nativeFrames);
  const ratio = web / nat;
  console.log(`${demo.padEnd(12)} ${js.toFixed(1).padStart(8)}  ${wasm.toFixed(1).padStart(10)}  ` +
    `${median(firsts).toFixed(0).padStart(16)}  ${web.toFixed(2).padStart(8)}  ${nat.toFixed(2).padStart(9)}  ${ratio.toFixed(2).padStart(8)}`);
}

// Paused by its script from the first frame to the last, litcube draws
// nothing: each refresh is the machine's and the display's own work, and in
// the page its calls out to the page.
const paused = (n) => `1:pause ${n + 1}:resume ${n + 2}:x`;
const pausedWeb = await pageFrame('litcube', paused, frames * 10), pausedNative = nativeFrame('litcube', paused, nativeFrames);
console.log('');
console.log(`a refresh with nothing drawn (litcube paused by its script): ${pausedWeb.toFixed(2)} us in the page, ` +
  `${pausedNative.toFixed(2)} us native`);
await browser.close();
await server.close();
