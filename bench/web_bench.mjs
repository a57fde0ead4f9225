// The browser build's figures, for the bench table: each demo's JavaScript
// and WebAssembly gzipped, the time from navigation to its first picture on
// the loopback server, and a frame's cost in the page against the native
// frame (both at the headless pace, as many frames as they can).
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
const frames = 3000;
// Native frames are cheap: a run of 3,000 is over in milliseconds and its
// start-up's jitter swamps it. 300,000 last about a second.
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
  const pageRun = async (n) => {
    const s = await inPage(`${server.url}/play.html?demo=${demo}&seed=1&pace=virtual&script=${n}:${end(demo)}`,
      () => globalThis.mode13.state === 'ended' || globalThis.mode13.state === 'failed');
    if (s.state !== 'ended') throw new Error(`${demo} in the page: ${s.error}`);
    return s.endedAt - s.startedAt;
  };
  // A frame's cost: a long run less a short one, so that start-up drops out.
  const web = median([await pageRun(frames + 1) - await pageRun(1), await pageRun(frames + 1) - await pageRun(1),
    await pageRun(frames + 1) - await pageRun(1)]) * 1000 / frames;
  const nat = median([0, 1, 2].map(() => nativeRun(demo, `${nativeFrames + 1}:${end(demo)}`) - nativeRun(demo, `1:${end(demo)}`))) *
    1000 / nativeFrames;
  const ratio = web / nat;
  console.log(`${demo.padEnd(12)} ${js.toFixed(1).padStart(8)}  ${wasm.toFixed(1).padStart(10)}  ` +
    `${median(firsts).toFixed(0).padStart(16)}  ${web.toFixed(2).padStart(8)}  ${nat.toFixed(2).padStart(9)}  ${ratio.toFixed(2).padStart(8)}`);
}
await browser.close();
await server.close();
