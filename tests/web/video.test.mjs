// MP4 recordings in a real browser (Debian's Chromium, headless): a <video>
// loads one from the site's server, knows its length and size, plays it to
// the end and shows its colours.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from './browser.mjs';
import { start } from '../../web/serve.mjs';
import { nativeBuild, programPath, expandLevel } from './native.mjs';

const REFRESH = 1796 / 125875; // seconds

let folder;
let server;
let browser;

function run(file, args, env, cwd) {
  return new Promise((resolve) => {
    execFile(file, args, { cwd, env: { ...process.env, ...env }, timeout: 120000, maxBuffer: 1 << 22 },
      (err, stdout, stderr) => resolve({ code: err ? (err.code ?? err.signal ?? 'error') : 0, stdout, stderr }));
  });
}

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-video-'));
  fs.writeFileSync(path.join(folder, 'index.html'), '<!doctype html><title>video</title><body></body>');
  // The unit test's own clip: a second of red over blue, a white bar crossing it.
  const helper = path.join(nativeBuild(), 'tests', 'recording_formats_test');
  assert.ok(fs.existsSync(helper), `no ${helper}: build the tests first, or set MODE13_NATIVE_BUILD`);
  const made = await run(helper, ['--gtest_filter=Mp4Test.WritesTheBrowsersClip'],
    { MODE13_CLIP: path.join(folder, 'clip.mp4') }, folder);
  assert.equal(made.code, 0, `the clip was not made: ${made.stdout}${made.stderr}`);
  assert.match(made.stdout, /\[ {7}OK \] Mp4Test\.WritesTheBrowsersClip/, 'the clip was not made (skipped?)');
  server = await start(folder);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// Loads `name` in a <video>, plays it to its end, and reports what the
// element knew and the colours of some of its last picture's pixels.
async function play(t, name, points) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  t.after(() => page.close());
  await page.goto(`${server.url}/`);
  const seen = await page.evaluate(async ({ src, points }) => {
    const video = document.createElement('video');
    video.muted = true;
    video.playsInline = true;
    video.src = src;
    document.body.appendChild(video);
    const loaded = await new Promise((resolve) => {
      video.onloadedmetadata = () => resolve(null);
      video.onerror = () => resolve(`error ${video.error?.code}: ${video.error?.message}`);
      setTimeout(() => resolve('no metadata in 10 s'), 10000);
    });
    if (loaded) return { failure: loaded };
    const shown = { duration: video.duration, width: video.videoWidth, height: video.videoHeight };
    let presented = 0;
    const count = () => { presented++; video.requestVideoFrameCallback(count); };
    video.requestVideoFrameCallback(count);
    const ended = new Promise((resolve) => {
      video.onended = () => resolve(null);
      video.onerror = () => resolve(`error ${video.error?.code}: ${video.error?.message}`);
      setTimeout(() => resolve('did not end in 10 s'), 10000);
    });
    await video.play();
    const end = await ended;
    if (end) return { failure: end, ...shown };
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const g = canvas.getContext('2d');
    g.drawImage(video, 0, 0);
    const colours = points.map(([x, y]) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3)));
    return { ...shown, endedAt: video.currentTime, presented, colours };
  }, { src: `${server.url}/${name}`, points });
  assert.deepEqual(errors, [], 'errors in the page');
  return seen;
}

function assertNear(got, want, tolerance, label) {
  const off = got.map((v, i) => Math.abs(v - want[i]));
  assert.ok(off.every((d) => d <= tolerance), `${label}: got ${got}, want ${want} (within ${tolerance})`);
}

describe('an MP4 recording', () => {
  test('is served as video/mp4', async () => {
    const response = await fetch(`${server.url}/clip.mp4`);
    assert.equal(response.status, 200);
    assert.equal(response.headers.get('content-type'), 'video/mp4');
    assert.equal(Buffer.from(await response.arrayBuffer()).subarray(4, 8).toString('latin1'), 'ftyp');
  });

  test('plays in Chromium for its 70 refreshes, in its colours', async (t) => {
    // The VGA's default palette: colour 4 is (42, 0, 0), 1 is (0, 0, 42), 15 is (63, 63, 63).
    const red = [expandLevel(42), 0, 0];
    const blue = [0, 0, expandLevel(42)];
    const white = [expandLevel(63), expandLevel(63), expandLevel(63)];
    // In video pixels, 4 a VGA pixel across and 4.8 down: the top half's
    // middle, the bottom half's, and the bar where the last picture has it
    // (VGA columns 276 to 295, rows 90 to 109).
    const seen = await play(t, 'clip.mp4', [[640, 120], [640, 840], [1140, 480]]);
    assert.equal(seen.failure, undefined, seen.failure);
    assert.ok(Math.abs(seen.duration - 70 * REFRESH) < 0.002, `duration ${seen.duration}, want ${70 * REFRESH}`);
    assert.equal(seen.width, 1280);
    assert.equal(seen.height, 960);
    assert.ok(seen.presented > 0, 'no frame was presented');
    assert.ok(Math.abs(seen.endedAt - 70 * REFRESH) < 0.002, `ended at ${seen.endedAt}`);
    // Read with the matrix and range the file names: a wrong one is off by 15 or more.
    assertNear(seen.colours[0], red, 6, 'the red half');
    assertNear(seen.colours[1], blue, 6, 'the blue half');
    assertNear(seen.colours[2], white, 6, 'the bar');
  });

  test('made by a program itself plays for as long as it ran', async (t) => {
    const cwd = fs.mkdtempSync(path.join(folder, 'gridspin-'));
    const ran = await run(programPath('gridspin'), [], {
      MODE13_DISPLAY: 'headless', MODE13_SCRIPT: '70:x', MODE13_RECORD: 'clip.mp4', NO_COLOR: '1',
    }, cwd);
    if (ran.code !== 0 && /ending chooses the format/.test(ran.stderr)) {
      t.skip(`gridspin records no MP4 yet: ${ran.stderr.trim()}`);
      return;
    }
    assert.equal(ran.code, 0, ran.stderr);
    const seen = await play(t, `${path.basename(cwd)}/clip.mp4`, []);
    assert.equal(seen.failure, undefined, seen.failure);
    assert.ok(Math.abs(seen.duration - 1) < 0.05, `duration ${seen.duration}, want about a second`);
    assert.equal(seen.width, 1280);
    assert.equal(seen.height, 960);
  });
});
