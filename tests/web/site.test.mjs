// The WebAssembly site in a real browser (Debian's Chromium, headless),
// against the native programs run headless as the reference.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import vm from 'node:vm';
import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { launchChromium } from './browser.mjs';
import { start } from '../../web/serve.mjs';
import quoting from '../../web/quote.js';
import { REPO, runNative, expandLevel, nativeBuild } from './native.mjs';

const SITE = path.resolve(process.env.MODE13_WEB_SITE || path.join(REPO, 'build-web', 'site'));
// The six, from their one list.
const DEMOS = vm.runInNewContext(`${fs.readFileSync(path.join(REPO, 'web', 'demos.js'), 'utf8')}\nMODE13_DEMOS`);
const PROGRAMS = Array.from(DEMOS, ([name]) => name); // an array of this realm, for deepEqual
const WIDTH = 320;
const HEIGHT = 200;

let server;
let browser;

before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'play.html')),
    `no site at ${SITE} (build it, or set MODE13_WEB_SITE)`);
  server = await start(SITE);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

function playUrl(params) {
  return `${server.url}/play.html?${new URLSearchParams(params)}`;
}

const logs = new WeakMap();

// A phone held upright: a touch screen of three device pixels to the CSS pixel.
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// A fresh page that records every request and every error it logs.
async function openPage(t, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  t.after(() => context.close());
  const page = await context.newPage();
  const log = { requests: [], failed: [], errors: [] };
  page.on('request', (r) => log.requests.push(r.url()));
  page.on('requestfailed', (r) => log.failed.push(`${r.url()}: ${r.failure()?.errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) log.failed.push(`${r.url()}: HTTP ${r.status()}`); });
  page.on('console', (m) => { if (m.type() === 'error') log.errors.push(`console: ${m.text()} (${m.location().url})`); });
  page.on('pageerror', (e) => log.errors.push(`page error: ${e.message}`));
  logs.set(page, log);
  return { page, log };
}

// Nothing left the machine, nothing was missing, nothing was logged as an error.
function assertClean(log, origin = server.url) {
  const outside = log.requests.filter((u) =>
    !u.startsWith(origin + '/') && !u.startsWith('data:') && !u.startsWith(`blob:${origin}/`));
  assert.deepEqual(outside, [], 'requests outside the test server');
  assert.deepEqual(log.failed, [], 'failed requests');
  assert.deepEqual(log.errors, [], 'errors logged by the page');
}

// A copy of the site for a test to change, gone after it.
function siteCopy(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-site-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.cpSync(SITE, dir, { recursive: true });
  return dir;
}

// The site's service worker written again for what the folder holds now, as
// the build writes it.
function writeWorker(dir) {
  execFileSync('cmake', [`-DSITE=${dir}`, `-DTEMPLATE=${path.join(REPO, 'web', 'sw.js')}`, '-P',
    path.join(REPO, 'web', 'service_worker.cmake')]);
}

async function mode13(page) {
  return page.evaluate(() => {
    const m = window.mode13;
    if (!m) return null;
    return { state: m.state, exitCode: m.exitCode, text: m.text, error: m.error, refreshes: m.refreshes };
  });
}

// Waits until the state is one of `states`, bounded; says where it stood otherwise.
async function waitState(page, states, timeout = 30000) {
  try {
    await page.waitForFunction((s) => window.mode13 && s.includes(window.mode13.state), states, { timeout, polling: 50 });
  } catch (e) {
    const errors = logs.get(page)?.errors ?? [];
    throw new Error(`state never became ${states.join(' or ')} in ${timeout} ms: ${JSON.stringify(await mode13(page))}` +
      (errors.length ? `; the page logged: ${errors.join('; ')}` : ''));
  }
  return mode13(page);
}

async function waitRefreshes(page, count, timeout = 15000) {
  await page.waitForFunction((n) => window.mode13 && window.mode13.refreshes >= n, count, { timeout, polling: 20 });
}

// Pixels of the canvas that are not black, copied through a 2D canvas so
// that any kind of context on #screen can be read.
async function litPixels(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const copy = document.createElement('canvas');
    copy.width = screen.width;
    copy.height = screen.height;
    const g = copy.getContext('2d');
    g.drawImage(screen, 0, 0);
    const d = g.getImageData(0, 0, copy.width, copy.height).data;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) lit++;
    return lit;
  });
}

// The picture the canvas shows, as the machine had it: palette indices and
// 6-bit levels.
async function shownPicture(page) {
  return page.evaluate(() => {
    const m = window.Module, at = m._mode13_shown();
    return { pixels: Array.from(m.HEAPU8.subarray(at, at + 64000)), levels: Array.from(m.HEAPU8.subarray(at + 64000, at + 64768)) };
  });
}

// Pixels of a picture that are not black.
function lit({ pixels, levels }) {
  return pixels.reduce((n, p) => n + ((levels[3 * p] | levels[3 * p + 1] | levels[3 * p + 2]) !== 0), 0);
}

// The most pixels lit over a few samples of the picture shown: a picture
// drawn straight onto the screen may be caught half erased.
async function mostLit(page, samples = 12, gapMs = 40) {
  let most = 0;
  for (let i = 0; i < samples; i++) {
    most = Math.max(most, lit(await shownPicture(page)));
    await page.waitForTimeout(gapMs);
  }
  return most;
}

// Closing lines compared as lines: a final line break is not a line.
function closing(text) {
  return String(text ?? '').replace(/\r\n/g, '\n').replace(/\n+$/, '');
}

// As a reader sees them: spaces at a line's end, or a line of them, show nothing.
function shownLines(text) {
  return closing(String(text ?? '').replace(/\u00a0/g, ' ').replace(/[ \t]+$/gm, ''));
}

function firstDifference(a, b) {
  const n = Math.max(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return i;
  return -1;
}

function assertSamePicture(label, got, want) {
  assert.equal(got.pixels.length, WIDTH * HEIGHT, `${label}: page's picture has ${got.pixels.length} pixels`);
  assert.equal(got.levels.length, 768, `${label}: page's palette has ${got.levels.length} levels`);
  const p = firstDifference(got.pixels, want.pixels);
  if (p >= 0) {
    const count = got.pixels.reduce((n, v, i) => n + (v !== want.pixels[i]), 0);
    assert.fail(`${label}: first differing pixel ${p} (x ${p % WIDTH}, y ${Math.floor(p / WIDTH)}): ` +
      `page ${got.pixels[p]}, native ${want.pixels[p]}; ${count} pixels differ`);
  }
  for (const v of got.levels) assert.ok(Number.isInteger(v) && v >= 0 && v <= 63, `${label}: level ${v} is not 6-bit`);
  // The native palette is 8-bit: each level expanded as the PNG writes it.
  const expanded = Array.from(got.levels, expandLevel);
  const l = firstDifference(expanded, Array.from(want.palette));
  if (l >= 0) {
    assert.fail(`${label}: colour ${Math.floor(l / 3)} differs in ${'RGB'[l % 3]}: ` +
      `page level ${got.levels[l]}, native ${want.palette[l] >> 2}`);
  }
}

// The canvas's backing store and the size the page shows it at.
async function canvasBox(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen'), r = c.getBoundingClientRect();
    return { tag: c.tagName, width: c.width, height: c.height, cssWidth: r.width, cssHeight: r.height,
      ratio: window.devicePixelRatio, viewport: document.documentElement.clientWidth };
  });
}

// One pixel of the backing store to each device pixel of the canvas, at 4:3
// to within the half CSS pixel that whole pixels of the box may take.
function assertBackingStore(c) {
  const box = `${c.width}x${c.height} for ${c.cssWidth}x${c.cssHeight} CSS pixels at ${c.ratio}`;
  assert.ok(Math.abs(c.width - c.cssWidth * c.ratio) <= 0.5, `backing store ${box}`);
  assert.ok(Math.abs(c.height - c.cssHeight * c.ratio) <= 0.5, `backing store ${box}`);
  assert.ok(Math.abs(c.cssWidth * 3 / 4 - c.cssHeight) <= 0.5 + 1e-6, `not 4:3: ${box}`);
}

async function pageDumps(page) {
  return page.evaluate(() => Object.fromEntries(Object.entries(window.mode13.dumps || {}).map(
    ([k, v]) => [k, { pixels: Array.from(v.pixels), levels: Array.from(v.levels) }])));
}

describe('pictures match the native program', { concurrency: 3 }, () => {
  const frames = [1, 200, 400];
  for (const name of PROGRAMS) {
    test(name, async (t) => {
      const end = name === 'wiresync' ? `${frames.at(-1) + 1}:esc-down` : `${frames.at(-1) + 1}:x`;
      const script = [...frames.map((f) => `${f}:dump=f${f}.png`), end].join(' ');
      const { page, log } = await openPage(t);
      const [native] = await Promise.all([
        runNative(name, { script, seed: 1 }),
        page.goto(playUrl({ demo: name, seed: 1, script, pace: 'virtual' })),
      ]);
      assert.equal(native.code, 0, `native ${name} failed: ${native.stderr}`);
      const files = frames.map((f) => `f${f}.png`);
      assert.deepEqual(Object.keys(native.dumps).sort(), [...files].sort(), 'native dumps');
      // The frames chosen must show different pictures, or the comparison proves little.
      assert.notDeepEqual(native.dumps['f1.png'].pixels, native.dumps['f400.png'].pixels);
      assert.notDeepEqual(native.dumps['f1.png'].pixels, native.dumps['f200.png'].pixels);

      const m = await waitState(page, ['ended', 'failed']);
      assert.equal(m.state, 'ended', `page failed: ${m.error}`);
      assert.equal(m.exitCode, 0);
      assert.equal(closing(m.text), closing(native.stdout), 'closing lines');
      const dumps = await pageDumps(page);
      assert.deepEqual(Object.keys(dumps).sort(), [...files].sort(), 'page dumps');
      for (const file of files) assertSamePicture(`${name} ${file}`, dumps[file], native.dumps[file]);
      assertClean(log);
    });
  }
});

describe('keys typed into the page', () => {
  // Every program but wiresync ends on any key, after the frame it came in.
  const cases = [
    ['litcube', 'x'],
    ['litcube', 'Enter'],
    ['litcube', 'F10'],
    ['paircube', 'ArrowLeft'],
    ['pathsolid', 'F1'],
    ['gridspin', 'Escape'],
    ['starvector', '7'],
  ];
  const stdout = {};
  before(async () => {
    for (const name of new Set(cases.map(([n]) => n))) {
      const r = await runNative(name, { script: '3:x', seed: 1 });
      assert.equal(r.code, 0, `native ${name}: ${r.stderr}`);
      stdout[name] = r.stdout;
    }
  });

  for (const [name, key] of cases) {
    test(`${key} ends ${name}`, async (t) => {
      const { page, log } = await openPage(t);
      await page.goto(playUrl({ demo: name, seed: 1 }));
      await waitState(page, ['running'], 20000);
      await page.waitForFunction(() => document.activeElement === document.getElementById('screen'),
        null, { timeout: 5000 });
      await waitRefreshes(page, 20);
      // Half a second of frames on its own: it must not end without the key.
      const before = (await mode13(page)).refreshes;
      await page.waitForTimeout(500);
      const still = await mode13(page);
      assert.equal(still.state, 'running');
      assert.ok(still.refreshes > before + 20, `only ${still.refreshes - before} refreshes in 500 ms`);
      assert.ok(await litPixels(page) > 0, 'the canvas shows nothing');

      await page.keyboard.press(key);
      const m = await waitState(page, ['ended', 'failed'], 5000);
      assert.equal(m.state, 'ended', `page failed: ${m.error}`);
      assert.equal(m.exitCode, 0);
      assert.equal(closing(m.text), closing(stdout[name]), 'mode13.text');
      const shown = page.locator('#text');
      assert.equal(await shown.evaluate((e) => e.tagName), 'PRE');
      assert.equal(shownLines(await shown.innerText()), shownLines(stdout[name]), '#text');
      if (closing(stdout[name])) assert.ok(await shown.isVisible(), '#text is not visible');
      assert.ok(await page.locator('#again').isVisible(), '#again is not visible');
      assert.ok(await page.locator('#back').isVisible(), '#back is not visible');
      assertClean(log);
    });
  }

  test('after the end: run again, and back to the gallery', async (t) => {
    const { page, log } = await openPage(t);
    await page.goto(playUrl({ demo: 'starvector', seed: 1 }));
    await waitState(page, ['running'], 20000);
    await waitRefreshes(page, 10);
    await page.keyboard.press('q');
    await waitState(page, ['ended'], 5000);

    await page.locator('#again').click();
    await waitState(page, ['running'], 20000);
    assert.match(new URL(page.url()).search, /demo=starvector/);
    await page.waitForFunction(() => document.activeElement === document.getElementById('screen'),
      null, { timeout: 5000 });
    await waitRefreshes(page, 10);
    await page.keyboard.press('q');
    const m = await waitState(page, ['ended'], 5000);
    assert.equal(closing(m.text), closing(stdout.starvector));

    await page.locator('#back').click();
    await page.waitForFunction(() => document.querySelectorAll('#demos a[href$=".html"]').length === 6,
      null, { timeout: 10000 });
    assert.match(new URL(page.url()).pathname, /\/(index\.html)?$/);
    assertClean(log);
  });
});

describe('wiresync', () => {
  test('a character switches between corners and lines; Esc held ends it', async (t) => {
    const { page, log } = await openPage(t);
    await page.goto(playUrl({ demo: 'wiresync' }));
    await waitState(page, ['running'], 20000);
    await page.waitForFunction(() => document.activeElement === document.getElementById('screen'),
      null, { timeout: 5000 });
    await waitRefreshes(page, 10);

    const styles = [];
    styles.push(await mostLit(page));
    for (let i = 0; i < 2; i++) {
      await page.keyboard.type('a');
      await page.waitForTimeout(100);
      styles.push(await mostLit(page));
    }
    const [corners, lines, cornersAgain] = styles;
    // Eight corners light a few pixels; twelve edges light hundreds.
    for (const c of [corners, cornersAgain]) assert.ok(c >= 1 && c <= 24, `corners lit ${c} pixels (${styles})`);
    assert.ok(lines >= 150 && lines > 6 * Math.max(corners, cornersAgain), `lines lit ${lines} pixels (${styles})`);
    assert.equal((await mode13(page)).state, 'running');

    await page.keyboard.down('Escape');
    await page.waitForTimeout(300);
    await page.keyboard.up('Escape');
    const m = await waitState(page, ['ended', 'failed'], 5000);
    assert.equal(m.state, 'ended', `page failed: ${m.error}`);
    assert.equal(m.exitCode, 0);
    assertClean(log);
  });
});

describe('pacing', { concurrency: 2 }, () => {
  const real = [
    ['litcube', {}],
    ['wiresync', { pace: 'real' }],
  ];
  for (const [name, extra] of real) {
    test(`${name} ${extra.pace ?? 'by default'} refreshes 70 times a second`, async (t) => {
      const { page, log } = await openPage(t);
      await page.goto(playUrl({ demo: name, seed: 1, ...extra }));
      await waitState(page, ['running'], 20000);
      await waitRefreshes(page, 10);
      const read = () => page.evaluate(() => [window.mode13.refreshes, performance.now()]);
      const [r0, t0] = await read();
      await page.waitForTimeout(5000);
      const [r1, t1] = await read();
      const rate = (r1 - r0) / ((t1 - t0) / 1000);
      // Never faster than the monitor. Refreshes the page missed while the
      // cores were busy count as one, so a busy machine may see a few
      // fewer; the animation frames' 60 a second must still fail.
      assert.ok(rate <= 71 && rate >= 66, `${rate.toFixed(2)} refreshes a second`);
      assert.equal((await mode13(page)).state, 'running');
      assertClean(log);
    });
  }

  test('virtual pace does not wait for the monitor', async (t) => {
    const { page, log } = await openPage(t);
    const frames = 3000; // 43 s at 70 Hz
    const t0 = Date.now();
    await page.goto(playUrl({ demo: 'gridspin', pace: 'virtual', script: `${frames}:x` }));
    const m = await waitState(page, ['ended', 'failed'], 20000);
    const seconds = (Date.now() - t0) / 1000;
    assert.equal(m.state, 'ended', `page failed: ${m.error}`);
    assert.ok(seconds < 15, `${frames} frames took ${seconds} s`);
    assert.ok(m.refreshes >= frames - 1, `only ${m.refreshes} refreshes for ${frames} frames`);
    assertClean(log);
  });
});

describe('the gallery', () => {
  test('six entries, each a link to its program with name, description and picture', async (t) => {
    const { page, log } = await openPage(t);
    await page.goto(`${server.url}/index.html`);
    await page.waitForLoadState('load');
    // The pictures load as they come into view.
    for (const img of await page.locator('#demos img').all()) {
      await img.scrollIntoViewIfNeeded();
      await img.evaluate((i) => i.decode());
    }
    const entries = await page.evaluate(() => Array.from(document.querySelectorAll('#demos a[href]'))
      .map((a) => {
        const img = a.querySelector('img');
        return {
          demo: /\/(\w+)\.html$/.exec(new URL(a.href).pathname)?.[1],
          text: a.textContent.replace(/\s+/g, ' ').trim(),
          img: img && { src: img.currentSrc || img.src, loaded: img.complete && img.naturalWidth > 0 },
        };
      }));
    assert.deepEqual(entries.map((e) => e.demo).sort(), [...PROGRAMS].sort());
    for (const e of entries) {
      assert.ok(e.text.includes(e.demo), `the entry of ${e.demo} does not name it: "${e.text}"`);
      const about = DEMOS.find(([name]) => name === e.demo)[1];
      assert.ok(e.text.includes(about), `the entry of ${e.demo} does not say what it shows: "${e.text}"`);
      assert.ok(e.img, `the entry of ${e.demo} has no picture`);
      assert.ok(e.img.loaded, `the picture of ${e.demo} did not load: ${e.img.src}`);
    }
    assert.equal(new Set(entries.map((e) => e.img.src)).size, PROGRAMS.length, 'the six pictures are not six');

    await page.locator(`a[href="pathsolid.html"]`).first().click();
    await waitState(page, ['running'], 20000);
    await waitRefreshes(page, 35);
    assert.match(page.url(), /\/pathsolid\.html$/);
    assertClean(log);
  });

  test('the play page: canvas, keyboard focus, fullscreen and save', async (t) => {
    const { page, log } = await openPage(t);
    await page.goto(playUrl({ demo: 'paircube', seed: 1 }));
    await waitState(page, ['running'], 20000);
    const canvas = await canvasBox(page);
    assert.equal(canvas.tag, 'CANVAS');
    assertBackingStore(canvas);
    assert.ok(canvas.cssWidth > 2 * WIDTH && canvas.cssHeight > 2 * HEIGHT, `shown at ${canvas.cssWidth}x${canvas.cssHeight}`);

    const saved = [];
    for (let i = 0; i < 2; i++) {
      const [download] = await Promise.all([page.waitForEvent('download', { timeout: 5000 }), page.locator('#save').click()]);
      const file = await download.path();
      const bytes = fs.readFileSync(file);
      assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', 'the saved file is no PNG');
      assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [WIDTH, HEIGHT], 'saved picture size');
      saved.push(download.suggestedFilename());
    }
    assert.deepEqual(saved, ['paircube-1.png', 'paircube-2.png']);

    await page.locator('#fullscreen').click();
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
    // The keyboard still reaches the program.
    await page.locator('#screen').focus();
    await page.keyboard.press('z');
    const m = await waitState(page, ['ended', 'failed'], 5000);
    assert.equal(m.state, 'ended');
    assertClean(log);
  });
});

// Pause as in the window: the machine and its picture held, the title and
// the button saying so; the next key goes on and goes no further.
describe('pause', () => {
  async function picture(page) {
    return page.evaluate(() => {
      const m = window.Module, at = m._mode13_shown();
      return Array.from(m.HEAPU8.subarray(at, at + 64000)).join();
    });
  }
  async function paused(page) {
    return page.evaluate(() => ({ paused: Boolean(window.mode13.isPaused), title: document.title,
      button: document.getElementById('pause').textContent, pressed: document.getElementById('pause').getAttribute('aria-pressed') }));
  }
  async function assertHeld(page, how) {
    await page.waitForFunction(() => window.mode13.isPaused === true, null, { timeout: 5000 });
    assert.deepEqual(await paused(page), { paused: true, title: 'litcube - paused - mode13', button: 'Resume', pressed: 'true' }, how);
    await page.waitForTimeout(100);
    const held = await picture(page);
    await page.waitForTimeout(400);
    assert.equal(await picture(page), held, `${how}: the picture moved while paused`);
  }
  async function assertGoesOn(page, how) {
    await page.waitForFunction(() => window.mode13.isPaused === false, null, { timeout: 5000 });
    assert.deepEqual(await paused(page), { paused: false, title: 'litcube - mode13', button: 'Pause', pressed: 'false' }, how);
    const before = await picture(page);
    await page.waitForFunction((b) => {
      const m = window.Module, at = m._mode13_shown();
      return Array.from(m.HEAPU8.subarray(at, at + 64000)).join() !== b;
    }, before, { timeout: 5000 });
    assert.equal((await mode13(page)).state, 'running', `${how}: the key that resumed went on to the program`);
  }

  test('the Pause key, P, the button and a hidden page hold litcube; a key, a tap or the button go on', async (t) => {
    const { page, log } = await openPage(t, { hasTouch: true });
    await running(page, { demo: 'litcube', seed: 1 });
    await page.keyboard.press('Pause');
    await assertHeld(page, 'the Pause key');
    await page.keyboard.press('x');
    await assertGoesOn(page, 'x');
    await page.keyboard.press('p');
    await assertHeld(page, 'P');
    await page.tap('#screen');
    await assertGoesOn(page, 'a tap');
    await page.locator('#pause').click();
    await assertHeld(page, 'the button');
    await page.locator('#pause').click();
    await assertGoesOn(page, 'the button again');
    const visibility = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { value: h, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await visibility(true);
    await assertHeld(page, 'a hidden page');
    await visibility(false);
    await assertGoesOn(page, 'the page shown again');
    await page.locator('#screen').focus();
    await page.keyboard.press('q');
    assert.equal((await waitState(page, ['ended'], 5000)).state, 'ended', 'a key no longer ends it');
    assert.equal(await page.locator('#pause').isDisabled(), true, 'Pause is offered after the end');
    assertClean(log);
  });
});

describe('bad settings are shown, not a blank canvas', { concurrency: 2 }, () => {
  const cases = [
    [{ demo: 'nosuch' }, 'nosuch'],
    [{ demo: 'litcube', script: '1:shift' }, '1:shift'],
    [{ demo: 'litcube', script: '0:x' }, '0:x'],
    [{ demo: 'paircube', script: '5:dump=' }, '5:dump='],
    [{ demo: 'gridspin', script: 'frame5' }, 'frame5'],
    [{ demo: 'litcube', seed: 'abc' }, 'abc'],
    [{ demo: 'starvector', seed: 'NaN' }, "starvector: MODE13_SEED is 'NaN'"],
    [{ demo: 'litcube', pace: 'warp' }, 'warp'],
    // A NUL would cut the setting short where the program reads it.
    [{ demo: 'litcube', script: '3:x\0,1:bogus' }, "MODE13_SCRIPT is '3:x\\x00,1:bogus'"],
    [{ demo: 'gridspin', seed: '5\0abc' }, "MODE13_SEED is '5\\x00abc'"],
    // What the page and the program write of a setting drives nothing and
    // reorders nothing: control characters, C1 controls, bidirectional
    // controls and lone surrogates as their bytes.
    [{ demo: 'litcube', script: '1:x\u202e,2:bogus' }, "'1:x\\u202e'"],
    [{ demo: 'litcube', seed: '\x9b2J' }, "MODE13_SEED is '\\u009b2J'"],
    [{ demo: 'litcube', seed: '\x1b]0;pwned\x07' }, "MODE13_SEED is '\\x1b]0;pwned\\x07'"],
    [{ demo: 'no\u2066such\x1b[2J' }, "unknown demo 'no\\u2066such\\x1b[2J'"],
    [{ demo: 'litcube', pace: 'w\u200farp\x85' }, "unknown pace 'w\\u200farp\\u0085'"],
  ];
  // The one line on the page, beginning with the demo's name where there is one.
  async function assertShown(page, demo, bad) {
    const m = await waitState(page, ['failed', 'ended'], 20000);
    assert.equal(m.state, 'failed');
    assert.ok(m.error && !m.error.includes('\n'), `mode13.error is ${JSON.stringify(m.error)}`);
    assert.equal(quoting.printable(m.error), m.error, 'the line holds a character that is not written out');
    assert.ok(typeof bad === 'string' ? m.error.includes(bad) : bad.test(m.error), `"${m.error}" does not name ${bad}`);
    if (PROGRAMS.includes(demo)) assert.ok(m.error.startsWith(`${demo}: `), `"${m.error}" does not begin with ${demo}`);
    const shown = page.locator('#error');
    assert.ok(await shown.isVisible(), '#error is not visible');
    assert.equal(await shown.textContent(), m.error);
    const box = await shown.boundingBox();
    assert.ok(box && box.width > 0 && box.height > 0);
  }
  for (const [params, bad] of cases) {
    test(new URLSearchParams(params).toString(), async (t) => {
      const { page } = await openPage(t);
      await page.goto(playUrl(params));
      await assertShown(page, params.demo, bad);
    });
  }

  test('a browser without WebAssembly SIMD is told so, and nothing is loaded', async (t) => {
    const { page, log } = await openPage(t);
    // Such a browser finds any module with a vector instruction invalid.
    await page.addInitScript(() => {
      const validate = WebAssembly.validate;
      WebAssembly.validate = (bytes) => !new Uint8Array(bytes).includes(0xfd) && validate(bytes);
    });
    await page.goto(playUrl({ demo: 'litcube', seed: 1 }));
    await assertShown(page, 'litcube', 'this browser has no WebAssembly SIMD');
    assert.ok(!log.requests.some((u) => /litcube\.(js|wasm)$/.test(u)), `loaded ${log.requests.join(', ')}`);
  });

  // A site whose files are missing or cut short: the page says which.
  let broken;
  let brokenDir;
  const damage = [
    ['litcube', 'litcube.wasm', 'removed', /^litcube: litcube\.wasm could not be loaded: HTTP 404/],
    ['paircube', 'paircube.wasm', 'cut to half', /^paircube: paircube\.wasm is damaged: /],
    ['gridspin', 'gridspin.wasm', 'emptied', /^gridspin: gridspin\.wasm is damaged: /],
    ['pathsolid', 'pathsolid.data', 'removed', /^pathsolid: pathsolid\.data could not be loaded: HTTP 404/],
  ];
  before(async () => {
    brokenDir = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-broken-'));
    fs.cpSync(SITE, brokenDir, { recursive: true });
    for (const [, file, how] of damage) {
      const at = path.join(brokenDir, file);
      if (how === 'removed') fs.rmSync(at);
      else fs.truncateSync(at, how === 'emptied' ? 0 : Math.floor(fs.statSync(at).size / 2));
    }
    broken = await start(brokenDir);
  });
  after(async () => {
    await broken?.close();
    if (brokenDir) fs.rmSync(brokenDir, { recursive: true, force: true });
  });
  for (const [demo, file, how, said] of damage) {
    test(`${demo} with ${file} ${how}`, async (t) => {
      const { page } = await openPage(t);
      await page.goto(`${broken.url}/play.html?demo=${demo}&seed=1`);
      await assertShown(page, demo, said);
    });
  }

  test('an address too long for the server gets its page, which says how long it may be', async (t) => {
    const { page } = await openPage(t);
    const response = await page.goto(playUrl({ demo: 'litcube', script: '3:x,'.repeat(27000) }));
    assert.equal(response.status(), 431);
    const text = await page.locator('body').textContent();
    assert.match(text, /The address is too long/);
    assert.match(text, /at most \d+ bytes/);
  });

  // Framed by a page of its own site it runs; framed by another site (the
  // damaged copy's server, on another port) it is never loaded.
  for (const [where, site, runs] of [['its own site', () => broken, true], ['another site', () => server, false]]) {
    test(`framed by ${where}, the player ${runs ? 'runs' : 'is refused'}`, async (t) => {
      const { page } = await openPage(t);
      const child = `${site().url}/play.html?demo=starvector&seed=1&script=3:x&pace=virtual`;
      const name = `framing-${runs ? 'own' : 'other'}.html`;
      fs.writeFileSync(path.join(brokenDir, name), `<!doctype html><iframe src="${child}" width="640" height="480"></iframe>`);
      await page.goto(`${broken.url}/${name}`);
      const frame = await (await page.waitForSelector('iframe')).contentFrame();
      if (runs) {
        await frame.waitForFunction(() => window.mode13?.state === 'ended', null, { timeout: 20000, polling: 50 });
      } else {
        // Loaded, the player would have its mode13 by now.
        await frame.waitForLoadState('load', { timeout: 10000 });
        assert.ok(!frame.url().startsWith(server.url), `the frame shows ${frame.url()}`);
        assert.equal(await frame.evaluate(() => typeof window.mode13), 'undefined');
      }
    });
  }
});

// Where a finger or the mouse goes down on the picture: its centre.
async function screenCentre(page) {
  const box = await page.locator('#screen').boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// A finger held on the picture for `ms`, then lifted.
// A touch held for `ms`, then lifted, or taken back by the browser (touchCancel).
async function holdTouch(page, ms, end = 'touchEnd') {
  const { x, y } = await screenCentre(page);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  await page.waitForTimeout(ms);
  await cdp.send('Input.dispatchTouchEvent', { type: end, touchPoints: [] });
}

async function holdMouse(page, ms) {
  const { x, y } = await screenCentre(page);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.waitForTimeout(ms);
  await page.mouse.up();
}

async function running(page, params, refreshes = 20) {
  await page.goto(playUrl(params));
  await waitState(page, ['running'], 20000);
  await waitRefreshes(page, refreshes);
}

describe('touch and the mouse', () => {
  const HOLD = 900; // well past the bound between a tap and a hold
  // What is done to the picture, and whether the program ends: a touch the
  // browser takes back (for a scroll or a gesture) is no tap.
  const ends = [
    ['a tap ends litcube', PHONE, 'litcube', async (page) => page.touchscreen.tap(...Object.values(await screenCentre(page)))],
    ['a hold ends wiresync', PHONE, 'wiresync', (page) => holdTouch(page, HOLD)],
    ['a click ends paircube', {}, 'paircube', async (page) => page.locator('#screen').click()],
    ['the mouse held ends wiresync', {}, 'wiresync', (page) => holdMouse(page, HOLD)],
    ['a touch taken back leaves litcube running', PHONE, 'litcube', (page) => holdTouch(page, 100, 'touchCancel'), 'running'],
  ];
  for (const [title, options, name, act, outcome = 'ended'] of ends) {
    test(title, async (t) => {
      const { page, log } = await openPage(t, options);
      await running(page, { demo: name, seed: 1 });
      // Anything made up from a touch or a click for the page's own handlers.
      await page.evaluate(() => {
        window.made = [];
        for (const type of ['mousedown', 'mouseup', 'keydown', 'keyup']) {
          document.addEventListener(type, (e) => window.made.push(`${type} ${e.key ?? ''}`), true);
        }
      });
      await act(page);
      if (outcome === 'running') {
        // A second of pictures after it, time enough for a tap to end it.
        await waitRefreshes(page, (await mode13(page)).refreshes + 70);
        assert.equal((await mode13(page)).state, 'running');
      } else {
        const m = await waitState(page, ['ended', 'failed'], 5000);
        assert.equal(m.state, 'ended', `page failed: ${m.error}`);
        assert.equal(m.exitCode, 0);
      }
      if (options.hasTouch) assert.deepEqual(await page.evaluate(() => window.made), [], 'events made up from the touch');
      assertClean(log);
    });
  }

  test('taps switch wiresync between corners and lines, one style a tap', async (t) => {
    const { page, log } = await openPage(t, PHONE);
    // Three seconds from each dump to the next, for the tap in between to
    // land in time on busy cores.
    const script = '140:dump=s0.png 350:dump=s1.png 560:dump=s2.png 770:dump=s3.png';
    await running(page, { demo: 'wiresync', script }, 5);
    const dumped = async (file) => {
      await page.waitForFunction((f) => window.mode13.dumps?.[f], file, { timeout: 15000, polling: 20 });
      return (await pageDumps(page))[file];
    };
    const styles = [lit(await dumped('s0.png'))];
    const { x, y } = await screenCentre(page);
    for (const file of ['s1.png', 's2.png']) {
      await page.touchscreen.tap(x, y);
      styles.push(lit(await dumped(file)));
    }
    // A press well within the bound is a tap too.
    await holdTouch(page, 100);
    styles.push(lit(await dumped('s3.png')));
    const [corners, lines, cornersAgain, linesAgain] = styles;
    for (const c of [corners, cornersAgain]) assert.ok(c >= 1 && c <= 24, `corners lit ${c} pixels (${styles})`);
    for (const l of [lines, linesAgain]) assert.ok(l >= 150, `lines lit ${l} pixels (${styles})`);
    assert.equal((await mode13(page)).state, 'running');
    assertClean(log);
  });

  test('a phone upright: the picture across the whole width, in device pixels', async (t) => {
    const { page, log } = await openPage(t, PHONE);
    await running(page, { demo: 'gridspin', seed: 1 });
    const c = await canvasBox(page);
    assert.equal(c.ratio, 3);
    assertBackingStore(c);
    assert.equal(c.cssWidth, c.viewport, 'the picture is not the page\'s width');
    const keys = await page.locator('#keys').boundingBox();
    assert.ok(keys && keys.y < 844, 'what the keys and touches do is not on the first screen');
    assertClean(log);
  });
});

// Where the closing lines are and how they lie: each line's box, the text's
// box, its overflow, and the width of 80 of its columns.
async function endScreen(page) {
  return page.evaluate(() => {
    const t = document.getElementById('text'), box = t.getBoundingClientRect(), style = getComputedStyle(t);
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(80);
    t.append(probe);
    const columns = probe.getBoundingClientRect().width;
    probe.remove();
    return {
      box: { left: box.left, right: box.right, top: box.top, bottom: box.bottom },
      viewport: document.documentElement.clientWidth,
      overflow: t.scrollWidth - t.clientWidth,
      room: t.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
      columns,
      lineHeight: parseFloat(style.lineHeight),
      rows: Array.from(t.children, (row) => ({ text: row.textContent, height: row.getBoundingClientRect().height,
        right: row.getBoundingClientRect().left + row.scrollWidth })),
      canvasShown: getComputedStyle(document.getElementById('screen')).display !== 'none',
    };
  });
}

const VIEWS = [['a phone upright', PHONE],
  ['a phone turned', { ...PHONE, viewport: { width: 844, height: 390 } }],
  ['a desktop', { viewport: { width: 1280, height: 800 } }]];

// The closing lines are the text screen's 80 columns: on every viewport all
// of each line is on the page, on one row, none cut, none wrapped.
describe('the end screen', { concurrency: 3 }, () => {
  for (const [label, options] of VIEWS) {
    test(`on ${label}, each demo's closing lines fit across, neither cut nor wrapped`, async (t) => {
      const { page, log } = await openPage(t, options);
      for (const demo of PROGRAMS) {
        await page.goto(playUrl({ demo, seed: 1, pace: 'virtual', script: demo === 'wiresync' ? '30:esc-down' : '30:x' }));
        const m = await waitState(page, ['ended', 'failed']);
        assert.equal(m.state, 'ended', `${demo}: ${m.error}`);
        await page.waitForTimeout(50);
        const e = await endScreen(page);
        const where = `${demo} on ${label}: ${JSON.stringify(e.box)} in ${e.viewport}`;
        assert.ok(!e.canvasShown, `${where}: the picture is still beside the lines`);
        assert.ok(e.box.left >= 0 && e.box.right <= e.viewport + 0.5, `${where}: the text is not on the page`);
        assert.ok(e.columns <= e.room + 0.5, `${where}: 80 columns are ${e.columns} pixels in ${e.room}`);
        assert.ok(e.overflow <= 0, `${where}: ${e.overflow} pixels are cut`);
        assert.equal(shownLines(e.rows.map((r) => r.text).join('\n')), shownLines(m.text),
          `${demo}: the lines shown are not the program's`);
        for (const row of e.rows) {
          assert.ok(row.height <= e.lineHeight * 1.05, `${where}: "${row.text}" is wrapped (${row.height} pixels tall)`);
          assert.ok(row.right <= e.box.right + 0.5, `${where}: "${row.text}" runs past the text`);
        }
      }
      assertClean(log);
    });
  }
});

describe('the canvas is the picture scaler\'s', () => {
  const tool = path.join(nativeBuild(), 'tests', 'picture_scaler_rows');

  // Rows of the canvas against the native scaler's in the look given
  // (MODE13_SCALE's word), the canvas and its picture read together between
  // two frames.
  async function assertNativeRows(page, scale) {
    assert.ok(fs.existsSync(tool), `no ${tool}: build the native tests first`);
    const got = await page.evaluate(() => {
      const c = document.getElementById('screen'), m = window.Module, at = m._mode13_shown();
      const rows = [0, Math.floor(c.height / 3), Math.floor(c.height / 2) + 1, c.height - 1];
      const g = c.getContext('2d');
      return { width: c.width, height: c.height, rows, picture: Array.from(m.HEAPU8.subarray(at, at + 64768)),
        pixels: rows.map((y) => Array.from(g.getImageData(0, y, c.width, 1).data)) };
    });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-rows-'));
    try {
      fs.writeFileSync(path.join(dir, 'picture'), Buffer.from(got.picture));
      const want = execFileSync(tool, [path.join(dir, 'picture'), got.width, got.height, ...got.rows].map(String),
        { encoding: 'latin1', env: { ...process.env, MODE13_SCALE: scale } }).trim().split('\n');
      got.rows.forEach((y, i) => {
        const row = [];
        for (let x = 0; x < got.width; x++) {
          const [r, g, b] = got.pixels[i].slice(4 * x, 4 * x + 3);
          row.push(((r << 16) | (g << 8) | b).toString(16).padStart(6, '0'));
        }
        const native = want[i].split(' ');
        const at = firstDifference(row, native);
        assert.equal(at, -1, `${scale}: row ${y} of ${got.width}x${got.height}, pixel ${at}: canvas ${row[at]}, native ${native[at]}`);
      });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    return got;
  }

  const views = [['a phone', PHONE], ['a desktop', { viewport: { width: 1280, height: 800 } }]];
  for (const [label, options] of views) {
    test(`on ${label}, rows of the canvas are the native scaler's`, async (t) => {
      const { page, log } = await openPage(t, options);
      await running(page, { demo: 'pathsolid', seed: 1 }, 35);
      const got = await assertNativeRows(page, 'sharp');
      assert.ok(got.width % 320 !== 0, `${got.width} is a whole multiple: nothing blends`);
      assertClean(log);
    });
  }

  // A screen larger than the module's canvas: the backing store is smaller
  // in proportion, and still the scaler's picture, which the style sheet
  // stretches over the whole box.
  const huge = [['a 10000x10000 window', { viewport: { width: 10000, height: 10000 } }],
    ['a 4000x3000 window at 4 device pixels a pixel', { viewport: { width: 4000, height: 3000 }, deviceScaleFactor: 4 }]];
  for (const [label, options] of huge) {
    test(`on ${label}, the page shows the picture it says it runs`, async (t) => {
      const { page, log } = await openPage(t, options);
      await running(page, { demo: 'pathsolid', seed: 1, script: '30:pause' }, 35);
      const box = await page.evaluate(() => {
        const c = document.getElementById('screen'), r = c.getBoundingClientRect();
        return { width: c.width, height: c.height, cssWidth: r.width, cssHeight: r.height, shown: window.mode13.firstPictureAt };
      });
      assert.ok(box.shown !== undefined, `no picture on a ${box.width}x${box.height} canvas`);
      assert.ok(Math.max(box.width, box.height) <= 4096 && box.width >= 2048, `a ${box.width}x${box.height} canvas`);
      assert.ok(Math.abs(box.width / box.height - box.cssWidth / box.cssHeight) < 0.01,
        `a ${box.width}x${box.height} canvas in a ${box.cssWidth}x${box.cssHeight} box`);
      // The canvas is drawn at the page's next animation frame after it is
      // fitted, which on busy cores may come a while after the refreshes.
      let lit = 0;
      for (const end = Date.now() + 10000; Date.now() < end; await page.waitForTimeout(200)) {
        lit = await litPixels(page);
        if (lit > box.width * box.height / 4) break;
      }
      assert.ok(lit > box.width * box.height / 4, `the canvas is black: ${lit} pixels lit`);
      await assertNativeRows(page, 'sharp');
      assertClean(log);
    });
  }

  // What the screen shows is the canvas: each row of it is a row of the
  // page's own picture, one device pixel to one pixel, not a blend of two
  // rows where the canvas's box and its backing store differ by a fraction.
  for (const [label, options] of views) {
    test(`on ${label}, the screen shows the canvas's rows as they are`, async (t) => {
      const { page, log } = await openPage(t, options);
      await running(page, { demo: 'pathsolid', seed: 1, script: '30:pause' }, 35);
      await page.waitForTimeout(300);
      const shot = (await page.screenshot()).toString('base64');
      const got = await page.evaluate(async (png) => {
        const c = document.getElementById('screen'), r = c.getBoundingClientRect(), ratio = window.devicePixelRatio;
        const bytes = Uint8Array.from(atob(png), (ch) => ch.charCodeAt(0));
        const picture = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const screen = new OffscreenCanvas(picture.width, picture.height).getContext('2d');
        screen.drawImage(picture, 0, 0);
        const own = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const rowOf = (data, y) => data.subarray(4 * c.width * y, 4 * c.width * (y + 1)).join();
        // The compositor may round the box's corner either way.
        let unseen = null;
        for (const dx of [0, -1, 1]) {
          const on = screen.getImageData(Math.round(r.left * ratio) + dx, 0, c.width, picture.height).data;
          const top = Math.round(r.top * ratio), missing = [];
          for (let y = 0; y < c.height; y++) {
            const row = rowOf(own, y);
            if (![0, -1, 1].some((d) => top + y + d >= 0 && top + y + d < picture.height && rowOf(on, top + y + d) === row)) missing.push(y);
          }
          if (!unseen || missing.length < unseen.length) unseen = missing;
        }
        return { unseen, width: c.width, height: c.height, box: [r.left, r.top, r.width, r.height], ratio };
      }, shot);
      assert.deepEqual(got.unseen.slice(0, 10), [], `${got.unseen.length} of the ${got.width}x${got.height} canvas's rows ` +
        `(at ${got.box.join(', ')} CSS pixels, ${got.ratio} device pixels each) are not on the screen as they are`);
      assertClean(log);
    });
  }

  // Each device row of the canvas's box on the screen shows one row of its
  // backing store, in order: none doubled, none left out. Each row of the
  // store is painted with its own number, and a column of the screen read
  // back.
  const rowViews = [...views, ['a phone turned', { ...PHONE, viewport: { width: 844, height: 390 } }],
    ['a desktop at 1.5 device pixels a pixel', { viewport: { width: 1000, height: 700 }, deviceScaleFactor: 1.5 }]];
  for (const [label, options] of rowViews) {
    test(`on ${label}, the canvas's box is its backing store, row for row`, async (t) => {
      const { page, log } = await openPage(t, options);
      await running(page, { demo: 'pathsolid', seed: 1, script: '30:pause' }, 35);
      await page.waitForFunction(() => window.mode13.isPaused === true, null, { timeout: 5000 });
      const box = await page.evaluate(() => {
        const c = document.getElementById('screen'), g = c.getContext('2d'), picture = g.createImageData(c.width, c.height);
        for (let y = 0; y < c.height; y++) {
          for (let x = 0; x < c.width; x++) picture.data.set([y & 255, y >> 8, 255, 255], 4 * (y * c.width + x));
        }
        g.putImageData(picture, 0, 0);
        const r = c.getBoundingClientRect();
        return { width: c.width, height: c.height, left: r.left, top: r.top, cssWidth: r.width, ratio: devicePixelRatio };
      });
      await page.waitForTimeout(200);
      const shot = (await page.screenshot()).toString('base64');
      const shown = await page.evaluate(async ({ png, box }) => {
        const bytes = Uint8Array.from(atob(png), (ch) => ch.charCodeAt(0));
        const picture = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const g = new OffscreenCanvas(picture.width, picture.height).getContext('2d');
        g.drawImage(picture, 0, 0);
        const column = g.getImageData(Math.round((box.left + box.cssWidth / 2) * box.ratio), 0, 1, picture.height).data;
        const rows = [];
        for (let y = 0; y < picture.height; y++) {
          if (column[4 * y + 2] === 255 && column[4 * y + 1] < 8) rows.push(column[4 * y] + 256 * column[4 * y + 1]);
        }
        return rows;
      }, { png: shot, box });
      const where = `${box.width}x${box.height} at ${box.left}, ${box.top} CSS pixels, ${box.ratio} device pixels each`;
      assert.equal(shown.length, box.height, `${where}: ${shown.length} device rows show the ${box.height} rows`);
      const out = shown.findIndex((row, i) => row !== i);
      assert.equal(out, -1, `${where}: device row ${out} of the box shows row ${shown[out]}`);
      assertClean(log);
    });
  }

  // Sharp until asked; the button draws the CRT look, the native one in
  // lines at 1420 device rows and softened on a phone; the next visit keeps
  // the choice, and a second press goes back.
  const crtViews = [['a phone', PHONE], ['a desktop at 2 device pixels a pixel',
    { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2 }]];
  for (const [label, options] of crtViews) {
    test(`on ${label}, the CRT button shows the native CRT look, and is remembered`, async (t) => {
      const { page, log } = await openPage(t, options);
      const pressed = () => page.locator('#crt').getAttribute('aria-pressed');
      const params = { demo: 'pathsolid', seed: 1, script: '30:pause' };
      await running(page, params, 35);
      assert.equal(await pressed(), 'false', 'sharp is the default');
      await assertNativeRows(page, 'sharp');
      await page.locator('#crt').click();
      assert.equal(await pressed(), 'true');
      await page.waitForTimeout(300);
      await assertNativeRows(page, 'crt');
      await running(page, params, 35);
      assert.equal(await pressed(), 'true', 'the next visit forgot the CRT look');
      await page.waitForTimeout(300);
      await assertNativeRows(page, 'crt');
      await page.locator('#crt').click();
      assert.equal(await pressed(), 'false');
      await page.waitForTimeout(300);
      await assertNativeRows(page, 'sharp');
      assert.equal(await page.evaluate(() => localStorage.getItem('mode13.crt')), 'off');
      assertClean(log);
    });
  }
});

// The CRT button's effect is seen: its lines where the picture has the
// rows for them, and where it has not, a note that says so by the button.
describe('the CRT button', { concurrency: 3 }, () => {
  const views = [['a phone upright', PHONE, false], ['a desktop at 1280x800', { viewport: { width: 1280, height: 800 } }, false],
    ['a desktop at 2 device pixels a pixel', { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2 }, true]];
  for (const [label, options, lined] of views) {
    test(`on ${label}, it ${lined ? 'draws lines' : 'says what its lines need'}`, async (t) => {
      const { page, log } = await openPage(t, options);
      await running(page, { demo: 'pathsolid', seed: 1, script: '30:pause' }, 35);
      await page.waitForTimeout(200);
      await page.evaluate(() => {
        const c = document.getElementById('screen');
        window.sharpPixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      });
      await page.locator('#crt').click();
      await page.waitForTimeout(300);
      // The root of the mean square difference of the channels, 0 to 1.
      const rmse = await page.evaluate(() => {
        const c = document.getElementById('screen'), crt = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const sharp = window.sharpPixels;
        let sum = 0, n = 0;
        for (let i = 0; i < crt.length; i += 4) {
          for (let k = 0; k < 3; k++) sum += ((crt[i + k] - sharp[i + k]) / 255) ** 2;
          n += 3;
        }
        return Math.sqrt(sum / n);
      });
      const rows = await page.evaluate(() => window.Module._mode13_picture_rows());
      const note = page.locator('#crt-note');
      if (lined) {
        assert.ok(rows >= 960, `${rows} rows`);
        assert.ok(rmse > 0.05, `the lines change the picture by an RMSE of ${rmse.toFixed(3)}`);
        assert.ok(!(await note.isVisible()), 'a note is shown where the lines are');
      } else {
        assert.ok(rows < 960, `${rows} rows`);
        assert.ok(await note.isVisible(), `at ${rows} rows (RMSE ${rmse.toFixed(3)}) nothing says why no lines show`);
        const said = await note.textContent();
        assert.match(said, new RegExp(`need 960 rows.*has ${rows} here.*Fullscreen`));
        assert.ok((await note.boundingBox()).y < (options.viewport.height), 'the note is not on the first screen');
        await page.locator('#crt').click();
        assert.ok(!(await note.isVisible()), 'the note stays once the look is sharp');
      }
      assertClean(log);
    });
  }
});

describe('accessibility', { concurrency: 2 }, () => {
  const AXE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'node_modules', 'axe-core', 'axe.min.js');
  // axe-core's rules on the page as it stands; the page's policy allows
  // scripts of its own only, so this context lets the checker in.
  async function violations(page) {
    await page.addScriptTag({ path: AXE });
    const result = await page.evaluate(() => window.axe.run());
    return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
  }
  const views = [['a phone', PHONE], ['a desktop', { viewport: { width: 1280, height: 800 } }]];
  for (const [label, options] of views) {
    test(`on ${label}, axe-core finds nothing on the gallery, a player, its end screen and the missing page`, async (t) => {
      const { page } = await openPage(t, { ...options, bypassCSP: true });
      await page.goto(`${server.url}/index.html`);
      assert.deepEqual(await violations(page), [], 'the gallery');
      await page.goto(`${server.url}/pathsolid.html?seed=1`);
      await waitState(page, ['running'], 20000);
      assert.deepEqual(await violations(page), [], 'the player');
      await page.goto(`${server.url}/wiresync.html?seed=1&script=30:esc-down`);
      await waitState(page, ['ended'], 20000);
      assert.deepEqual(await violations(page), [], 'the end screen');
      await page.goto(`${server.url}/404.html`);
      assert.deepEqual(await violations(page), [], 'the missing page');
    });
  }

  test('every control of the player is reached by Tab, shows its focus, and works from the keyboard', async (t) => {
    const { page, log } = await openPage(t, { viewport: { width: 1280, height: 800 } });
    await page.goto(`${server.url}/litcube.html?seed=1`);
    await waitState(page, ['running'], 20000);
    await page.evaluate(() => document.activeElement.blur());
    // Round the page once; past its last control Tab reaches the page itself.
    const reached = [];
    for (let i = 0; i < 10; i++) {
      await page.keyboard.press('Tab');
      const focus = await page.evaluate(() => {
        const e = document.activeElement, style = getComputedStyle(e);
        return { id: e === document.body ? null : e.id, shown: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0 };
      });
      if (focus.id === null) continue;
      if (reached.some((r) => r.id === focus.id)) break;
      reached.push(focus);
    }
    assert.deepEqual(reached.map((r) => r.id), ['back', 'pause', 'save', 'fullscreen', 'crt', 'screen']);
    assert.equal((await mode13(page)).state, 'running', 'Tab went to the program');
    for (const r of reached) assert.ok(r.shown, `${r.id} shows no focus`);
    await page.locator('#pause').focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.mode13.isPaused === true, null, { timeout: 5000 });
    await page.locator('#crt').focus();
    await page.keyboard.press('Space');
    assert.equal(await page.locator('#crt').getAttribute('aria-pressed'), 'true');
    assertClean(log);
  });

  test('with reduced motion the thumbnails hold still, and each picture names its demo', async (t) => {
    const { page, log } = await openPage(t, { reducedMotion: 'reduce' });
    await page.goto(`${server.url}/index.html`);
    for (const img of await page.locator('#demos img').all()) {
      await img.scrollIntoViewIfNeeded();
      await img.evaluate((i) => i.decode());
    }
    const shown = await page.evaluate(() => Array.from(document.querySelectorAll('#demos img'),
      (img) => ({ src: new URL(img.currentSrc).pathname, alt: img.alt })));
    assert.deepEqual(shown.map((s) => s.src), PROGRAMS.map((p) => `/pictures/${p}.png`));
    shown.forEach((s, i) => assert.match(s.alt, new RegExp(`^${PROGRAMS[i]}\\b`)));
    await page.goto(playUrl({ demo: 'starvector', seed: 1 }));
    await waitState(page, ['running'], 20000);
    assert.match(await page.locator('#screen').getAttribute('aria-label'), /^starvector: 201 stars/);
    assertClean(log);
  });
});

describe('ready before you are', () => {
  test('the gallery: six moving thumbnails under 300 KB in all, lazy, and no program loaded', async (t) => {
    const { page, log } = await openPage(t, PHONE);
    await page.goto(`${server.url}/index.html`);
    await page.waitForLoadState('load');
    const images = await page.evaluate(() => Array.from(document.querySelectorAll('#demos img'),
      (img) => ({ src: new URL(img.src).pathname, loading: img.loading })));
    assert.equal(images.length, PROGRAMS.length);
    let total = 0;
    for (const { src, loading } of images) {
      assert.equal(loading, 'lazy', `${src} is not lazy`);
      const bytes = fs.readFileSync(path.join(SITE, src));
      total += bytes.length;
      assert.equal(bytes.subarray(8, 12).toString('latin1'), 'WEBP', `${src} is no WebP`);
      // An animation has an ANIM chunk and more than one ANMF frame.
      const frames = bytes.toString('latin1').split('ANMF').length - 1;
      assert.ok(bytes.includes('ANIM') && frames >= 10, `${src} has ${frames} frames`);
    }
    assert.ok(total < 300 * 1024, `the thumbnails are ${total} bytes`);
    // No loop begins on a picture that is mostly dark: it would blink at each turn.
    const dark = await page.evaluate(async (files) => {
      const found = [];
      for (const [src, base64] of files) {
        const decoder = new ImageDecoder({ data: Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)), type: 'image/webp' });
        await decoder.tracks.ready;
        const lit = [];
        for (let i = 0; i < decoder.tracks.selectedTrack.frameCount; i++) {
          const { image } = await decoder.decode({ frameIndex: i });
          const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight), g = canvas.getContext('2d');
          g.drawImage(image, 0, 0);
          image.close();
          const d = g.getImageData(0, 0, canvas.width, canvas.height).data;
          let n = 0;
          for (let p = 0; p < d.length; p += 4) n += (d[p] | d[p + 1] | d[p + 2]) > 16;
          lit.push(n);
        }
        if (lit[0] < Math.max(...lit) / 2) found.push(`${src}: ${lit[0]} pixels lit first, ${Math.max(...lit)} at most`);
      }
      return found;
    }, images.map(({ src }) => [src, fs.readFileSync(path.join(SITE, src)).toString('base64')]));
    assert.deepEqual(dark, [], 'thumbnails that begin dark');
    // On a phone the first card or two are on screen: the last is not loaded
    // yet. A lazy picture may start after the page's load, on busy cores
    // well after it: wait for the first to be drawn.
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#demos img')).some((img) => img.complete && img.naturalWidth > 0),
      null, { timeout: 15000 });
    const loaded = log.requests.filter((u) => u.endsWith('.webp')).map((u) => path.basename(new URL(u).pathname));
    assert.ok(loaded.length >= 1 && !loaded.includes('wiresync.webp'), `loaded at once: ${loaded}`);
    assert.deepEqual(log.requests.filter((u) => new RegExp(`\\.(wasm|data)$|(${PROGRAMS.join('|')})\\.js$`).test(u)), [],
      'a program was loaded by the gallery');
    assertClean(log);
  });

  test('a link to a demo says what it shows, with its thumbnail', async (t) => {
    const { page, log } = await openPage(t);
    await running(page, { demo: 'gridspin' }, 5);
    const meta = await page.evaluate(() => ({
      title: document.title,
      description: document.querySelector('meta[name="description"]').content,
      ogTitle: document.querySelector('meta[property="og:title"]').content,
      ogImage: document.querySelector('meta[property="og:image"]').content,
    }));
    assert.match(meta.title, /gridspin/);
    assert.match(meta.description, /six-by-six grid/);
    assert.match(meta.ogTitle, /gridspin/);
    assert.equal(meta.ogImage, `${server.url}/pictures/gridspin-preview.png`);
    assertClean(log);
  });

  // What a crawler reads of a page: its HTML as parsed, with no script run.
  async function preview(t, url) {
    const { page } = await openPage(t, { javaScriptEnabled: false });
    const response = await page.goto(url);
    assert.equal(response.status(), 200, url);
    return page.evaluate(() => {
      const meta = {};
      for (const m of document.querySelectorAll('meta[property], meta[name]')) meta[m.getAttribute('property') ?? m.name] = m.content;
      return { title: document.title, meta, canonical: document.querySelector('link[rel="canonical"]')?.href ?? null,
        h1: document.querySelector('h1')?.textContent, label: document.getElementById('screen')?.getAttribute('aria-label'),
        links: Array.from(document.querySelectorAll('[href], [src]'), (e) => e.getAttribute('href') ?? e.getAttribute('src')) };
    });
  }
  const demoList = () => vm.runInNewContext(`${fs.readFileSync(path.join(SITE, 'demos.js'), 'utf8')}\nMODE13_DEMOS`);

  test('each demo\'s page gives a crawler its own title, description and still picture', async (t) => {
    const titles = new Set();
    for (const [demo, about] of demoList()) {
      const p = await preview(t, `${server.url}/${demo}.html`);
      titles.add(p.title);
      assert.match(p.title, new RegExp(`^${demo}\\b`));
      assert.equal(p.h1, demo);
      assert.match(p.label, new RegExp(`^${demo}`), 'the picture\'s text names no demo');
      for (const key of ['description', 'og:description']) assert.equal(p.meta[key], about, `${demo}: ${key}`);
      assert.equal(p.meta['og:title'], p.title);
      assert.equal(p.meta['twitter:card'], 'summary_large_image');
      // No address given: nothing absolute, and no address of the page.
      assert.equal(p.meta['og:image'], `pictures/${demo}-preview.png`);
      assert.equal(p.meta['og:url'], undefined);
      assert.equal(p.canonical, null);
      const png = fs.readFileSync(path.join(SITE, p.meta['og:image']));
      assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
      const [w, h] = [png.readUInt32BE(16), png.readUInt32BE(20)];
      assert.ok(w >= 640 && h >= 400, `${demo}'s picture is ${w}x${h}`);
      assert.deepEqual([p.meta['og:image:width'], p.meta['og:image:height']], [String(w), String(h)]);
      // A still picture: no animation chunk.
      assert.ok(!png.includes('acTL'), `${demo}'s picture is animated`);
    }
    assert.equal(titles.size, PROGRAMS.length);
  });

  test('given the address it is served at, the site\'s previews are absolute', async (t) => {
    const dir = siteCopy(t);
    const pages = path.join(REPO, 'web', 'pages.mjs');
    for (const bad of ['example.org', 'ftp://example.org/', 'https://example.org/?a=1']) {
      assert.throws(() => execFileSync('node', [pages, dir, bad], { stdio: 'pipe' }), (e) => e.status === 2, bad);
    }
    const base = 'https://example.org/mode13/';
    execFileSync('node', [pages, dir, base.slice(0, -1)]);
    writeWorker(dir);
    const own = await start(dir);
    t.after(() => own.close());
    for (const demo of PROGRAMS) {
      const p = await preview(t, `${own.url}/${demo}.html`);
      assert.equal(p.meta['og:url'], `${base}${demo}.html`);
      assert.equal(p.canonical, `${base}${demo}.html`);
      assert.equal(p.meta['og:image'], `${base}pictures/${demo}-preview.png`);
    }
    const gallery = await preview(t, `${own.url}/index.html`);
    assert.equal(gallery.meta['og:url'], base);
    assert.equal(gallery.meta['og:image'], `${base}pictures/litcube-preview.png`);
    const missing = await preview(t, `${own.url}/404.html`);
    assert.ok(missing.links.length > 0 && missing.links.every((l) => l.startsWith(base)), `404.html links to ${missing.links}`);
    // The offline list has the pages' new bytes.
    const worker = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
    const hash = crypto.createHash('sha256').update(fs.readFileSync(path.join(dir, 'litcube.html'))).digest('hex');
    assert.ok(worker.includes(`"litcube.html": "${hash}"`), 'sw.js lists the old litcube.html');
  });

  test('offline: the site and a demo opened before run with the server stopped', async (t) => {
    const own = await start(SITE);
    t.after(() => own.close());
    const { page } = await openPage(t);
    await page.goto(`${own.url}/index.html`);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.goto(`${own.url}/play.html?demo=litcube&seed=1`);
    await waitState(page, ['running'], 20000);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 5000 });
    await waitRefreshes(page, 10);
    await own.close();
    await page.reload();
    await waitState(page, ['running'], 20000);
    await waitRefreshes(page, 35);
    assert.ok(await litPixels(page) > 0, 'the canvas shows nothing');
    await page.goto(`${own.url}/index.html`);
    assert.equal(await page.locator('#demos li').count(), PROGRAMS.length);
  });

  test('offline: after one visit to the gallery, all six start with the server stopped', async (t) => {
    const own = await start(SITE);
    t.after(() => own.close());
    const { page } = await openPage(t);
    await page.goto(`${own.url}/index.html`);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await own.close();
    for (const demo of PROGRAMS) {
      await page.goto(`${own.url}/${demo}.html?seed=1`);
      await waitState(page, ['running'], 20000);
      await waitRefreshes(page, 10);
    }
    // A file that is not kept, offline, is said to be so.
    await page.evaluate(async () => {
      for (const name of await caches.keys()) await (await caches.open(name)).delete('gridspin.js');
    });
    await page.goto(`${own.url}/gridspin.html`);
    const m = await waitState(page, ['failed'], 10000);
    assert.match(m.error, /^gridspin: gridspin\.js could not be loaded: .*offline/);
    assert.equal(await page.locator('#error').textContent(), m.error);
  });

  // A page of the old build runs the old build whole, and then the new whole:
  // the player's script and the program's module are always of one build,
  // whether the old build's worker kept every file or must fetch one of them
  // again (a browser may drop a kept file), and gets the new build's.
  const deploys = [['every file kept', null], ['its module no longer kept', 'paircube.js']];
  for (const [kept, dropped] of deploys) test(`after a deploy, a page runs one build or the other, whole: ${kept}`, async (t) => {
    const dir = siteCopy(t);
    const own = await start(dir);
    t.after(() => own.close());
    const { page } = await openPage(t);
    // Each start says which build its player and its program are of.
    const starts = [];
    await page.exposeFunction('reportStart', (builds) => starts.push(builds));
    await page.addInitScript(() => {
      const watch = setInterval(() => {
        if (globalThis.mode13?.state !== 'running') return;
        clearInterval(watch);
        globalThis.reportStart({ player: globalThis.mode13PlayerBuild ?? 'old', module: globalThis.mode13ModuleBuild ?? 'old' });
      }, 5);
    });
    await page.goto(`${own.url}/index.html`);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 5000 });
    if (dropped) {
      await page.evaluate(async (file) => {
        for (const name of await caches.keys()) await (await caches.open(name)).delete(file);
      }, dropped);
    }

    for (const [file, word] of [['play.js', 'mode13PlayerBuild'], ['paircube.js', 'mode13ModuleBuild']]) {
      fs.appendFileSync(path.join(dir, file), `\nglobalThis.${word} = "new";\n`);
    }
    if (dropped) {
      // Before the new build's worker is there, the old one has only the
      // new build's module to give: the page is refused it.
      await page.goto(`${own.url}/play.html?demo=paircube&seed=1`);
      const m = await waitState(page, ['failed', 'running'], 20000);
      assert.equal(m.state, 'failed', `the old build's page ran (${JSON.stringify(starts)})`);
      assert.match(m.error, new RegExp(`^paircube: ${dropped.replace('.', '\\.')} could not be loaded`));
    }
    writeWorker(dir);
    await page.goto(`${own.url}/play.html?demo=paircube&seed=1`);
    await page.waitForFunction(() => globalThis.mode13PlayerBuild === 'new' && globalThis.mode13?.state === 'running', null,
      { timeout: 20000, polling: 100 });
    await page.waitForTimeout(200);
    assert.ok(starts.length >= 1, 'no start was seen');
    for (const s of starts) assert.equal(s.player, s.module, `a start ran the ${s.player} player with the ${s.module} program`);
    assert.deepEqual(starts.at(-1), { player: 'new', module: 'new' });
  });

  test('a new build of the site takes over from the old at the next load', async (t) => {
    const dir = siteCopy(t);
    const own = await start(dir);
    t.after(() => own.close());
    const { page } = await openPage(t);
    await page.goto(`${own.url}/play.html?demo=wiresync`);
    await waitState(page, ['running'], 20000);
    const caches = () => page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith('mode13-')));
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 5000 });
    const [old] = await caches();
    assert.ok(old, 'no cache for the site');

    // The new build: another word in the player's script, and its worker.
    const script = path.join(dir, 'demos.js');
    fs.writeFileSync(script, fs.readFileSync(script, 'utf8') + 'globalThis.mode13Build = "new";\n');
    writeWorker(dir);
    assert.equal(await page.evaluate(() => globalThis.mode13Build), undefined);
    await page.reload();
    await page.waitForFunction(() => globalThis.mode13Build === 'new', null, { timeout: 15000, polling: 100 });
    await waitState(page, ['running'], 20000);
    await page.waitForFunction(async (o) => !(await caches.keys()).includes(o), old, { timeout: 10000, polling: 100 });
    const now = await caches();
    assert.equal(now.length, 1, `caches: ${now}`);
    assert.notEqual(now[0], old);
  });
});
