// The page's processor time at the real pace: each demo shown in headless
// Chromium (software drawing) for a while, the renderer's and the GPU
// process's CPU time read from /proc over that time, as % of one core.
// Median of three runs a case.
//   node bench/web_cpu.mjs SITE [SECONDS]
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, '../tests/web/package.json'));
const { chromium } = require('playwright-core');
const { start } = await import(path.join(here, '../web/serve.mjs'));

const [site, seconds = '10'] = process.argv.slice(2);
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
const server = await start(site);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
  args: ['--headless=new', '--no-sandbox', '--disable-gpu'] });
const views = [
  ['1280x800', { viewport: { width: 1280, height: 800 } }],
  ['390x844 x3', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
];
console.log(`renderer and GPU process CPU, % of one core over ${seconds} s at the real pace (median of 3)`);
console.log('demo        view          look   renderer %   GPU %');
for (const demo of ['litcube', 'pathsolid', 'wiresync']) {
  for (const [label, options] of views) for (const look of ['sharp', 'crt']) {
    const renderer = [], gpu = [];
    for (let run = 0; run < 3; run++) {
      const context = await browser.newContext(options);
      // The page's CRT button, as pressed on an earlier visit.
      if (look === 'crt') await context.addInitScript(() => localStorage.setItem('mode13.crt', 'on'));
      const page = await context.newPage();
      await page.goto(`${server.url}/play.html?demo=${demo}&seed=1`);
      await page.waitForFunction(() => globalThis.mode13?.state === 'running', null, { timeout: 30000 });
      await page.waitForTimeout(2000);
      const before = cpuByProcess(), t0 = performance.now();
      await page.waitForTimeout(Number(seconds) * 1000);
      const took = cpuBetween(before, cpuByProcess()), wall = (performance.now() - t0) / 1000;
      renderer.push(took.renderer / ticks / wall * 100);
      gpu.push(took.gpu / ticks / wall * 100);
      await context.close();
    }
    console.log(`${demo.padEnd(11)} ${label.padEnd(12)} ${look.padEnd(5)} ${median(renderer).toFixed(1).padStart(10)} ${median(gpu).toFixed(1).padStart(7)}` +
      `   (${renderer.map((r) => r.toFixed(1)).join(' ')})`);
  }
}
await browser.close();
await server.close();
