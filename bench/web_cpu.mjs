// The page's processor time at the real pace: each demo shown in headless
// Chromium (software drawing) for a while, the renderer's and the GPU
// process's CPU time read from /proc over that time, as % of one core; the
// same against a reference page (web_reference/) that puts the module's
// picture into a 320x200 canvas and lets the browser scale it, as the page
// did before it scaled the picture itself. The cases of a demo and view are
// run in turn, round by round, so that a busy moment moves them together.
//   node bench/web_cpu.mjs SITE [SECONDS]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, '../tests/web/package.json'));
const { chromium } = require('playwright-core');
const { start } = await import(path.join(here, '../web/serve.mjs'));

const [site, seconds = '6'] = process.argv.slice(2);
if (!site) {
  console.error('usage: node bench/web_cpu.mjs SITE [SECONDS]');
  process.exit(2);
}
const ticks = 100; // USER_HZ: /proc's unit of CPU time

function processes() {
  const all = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      all.push({ pid: Number(pid), ppid: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]), cmdline });
    } catch { /* gone meanwhile */ }
  }
  return all;
}

// CPU ticks of each renderer and GPU process among our browser's processes,
// by process id.
function cpuByProcess() {
  const all = processes();
  const ours = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all) if (!ours.has(p.pid) && ours.has(p.ppid)) { ours.add(p.pid); grew = true; }
  }
  const kinds = new Map();
  for (const p of all) {
    if (!ours.has(p.pid)) continue;
    if (p.cmdline.includes('--type=renderer')) kinds.set(p.pid, { kind: 'renderer', cpu: p.cpu });
    else if (p.cmdline.includes('--type=gpu-process')) kinds.set(p.pid, { kind: 'gpu', cpu: p.cpu });
  }
  return kinds;
}

// What each kind took between two readings. A process is counted by what it
// took in between: a renderer of a closed page that ends meanwhile would
// otherwise take its whole life's time off the sum, and one that starts
// would add only its own.
function cpuBetween(before, after) {
  const took = { renderer: 0, gpu: 0 };
  for (const [pid, { kind, cpu }] of after) took[kind] += cpu - (before.get(pid)?.cpu ?? 0);
  return took;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The site with the reference page beside the player, in a folder of its own.
const served = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-web-cpu-'));
fs.cpSync(site, served, { recursive: true });
for (const file of fs.readdirSync(path.join(here, 'web_reference'))) {
  fs.copyFileSync(path.join(here, 'web_reference', file), path.join(served, file));
}
const server = await start(served);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
  args: ['--headless=new', '--no-sandbox', '--disable-gpu'] });
const views = [
  ['1280x800', { viewport: { width: 1280, height: 800 } }],
  ['390x844 x3', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
];
const rounds = 3;

// One run of a case: the CPU each kind took, in % of one core.
async function measure(options, url, crt) {
  const context = await browser.newContext(options);
  // The page's CRT button, as pressed on an earlier visit.
  if (crt) await context.addInitScript(() => localStorage.setItem('mode13.crt', 'on'));
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => globalThis.mode13?.state === 'running', null, { timeout: 30000 });
  await page.waitForTimeout(2000);
  const before = cpuByProcess(), t0 = performance.now();
  await page.waitForTimeout(Number(seconds) * 1000);
  const took = cpuBetween(before, cpuByProcess()), wall = (performance.now() - t0) / 1000;
  await context.close();
  return { renderer: took.renderer / ticks / wall * 100, gpu: took.gpu / ticks / wall * 100 };
}

console.log(`renderer and GPU process CPU, % of one core over ${seconds} s at the real pace: the page in each look, and`);
console.log(`the reference, the same module's picture put whole into a 320x200 canvas the browser scales, measured`);
console.log(`round by round; the medians of ${rounds} rounds, and of each round's page renderer against the reference's`);
console.log('demo        view          look   renderer %   GPU %   x reference');
for (const demo of ['litcube', 'pathsolid', 'wiresync']) {
  for (const [label, options] of views) {
    const cases = [['sharp', `play.html?demo=${demo}&seed=1`, false], ['crt', `play.html?demo=${demo}&seed=1`, true],
      ['ref', `reference.html?demo=${demo}`, false]];
    const runs = new Map(cases.map(([look]) => [look, []]));
    for (let round = 0; round < rounds; round++) {
      for (const [look, url, crt] of cases) runs.get(look).push(await measure(options, `${server.url}/${url}`, crt));
    }
    const reference = runs.get('ref');
    for (const [look] of cases) {
      const r = runs.get(look);
      const ratio = look === 'ref' ? '' : median(r.map((x, i) => x.renderer / reference[i].renderer)).toFixed(2).padStart(12);
      console.log(`${demo.padEnd(11)} ${label.padEnd(12)} ${look.padEnd(5)} ${median(r.map((x) => x.renderer)).toFixed(1).padStart(10)} ` +
        `${median(r.map((x) => x.gpu)).toFixed(1).padStart(7)}${ratio}   (${r.map((x) => x.renderer.toFixed(1)).join(' ')})`);
    }
  }
}
await browser.close();
await server.close();
fs.rmSync(served, { recursive: true, force: true });
