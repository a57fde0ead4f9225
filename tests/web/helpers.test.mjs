// The browser tests' own tools: the file server, the PNG reader and the
// native runner, each checked on its own so that a site failure is never
// a tool's.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchChromium } from './browser.mjs';
import { start } from '../../web/serve.mjs';
import { crc32, decodePng } from './png.mjs';
import { runNative, dumpNames, expandLevel, levelsOf } from './native.mjs';

function rawGet(url, rawPath) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = http.request({ hostname, port, path: rawPath, method: 'GET' }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

describe('server', () => {
  let top;
  let site;
  let server;
  const files = {
    'index.html': ['<!doctype html><title>x</title>', /^text\/html/],
    'play.html': ['<!doctype html><p>play</p>', /^text\/html/],
    'app.js': ['export const a = 1;\n', /^text\/javascript/],
    'app.wasm': [Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]), /^application\/wasm$/],
    'app.data': [Buffer.from([1, 2, 3, 255]), /^application\/octet-stream$/],
    'style.css': ['body{}', /^text\/css/],
    'pic/a.png': [Buffer.from([0x89, 0x50, 0x4e, 0x47]), /^image\/png$/],
    'pic/b.gif': [Buffer.from('GIF89a'), /^image\/gif$/],
    'with space.js': ['1', /^text\/javascript/],
  };

  before(async () => {
    top = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-server-'));
    site = path.join(top, 'site');
    fs.mkdirSync(path.join(site, 'pic'), { recursive: true });
    for (const [name, [body]] of Object.entries(files)) fs.writeFileSync(path.join(site, name), body);
    fs.writeFileSync(path.join(top, 'secret.txt'), 'SECRET');
    fs.symlinkSync(path.join(top, 'secret.txt'), path.join(site, 'link.txt'));
    server = await start(site);
  });
  after(async () => {
    await server?.close();
    fs.rmSync(top, { recursive: true, force: true });
  });

  test('binds to 127.0.0.1 on a port of its own', () => {
    assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.notEqual(new URL(server.url).port, '80');
  });

  for (const [name, [body, type]] of Object.entries(files)) {
    test(`serves ${name} as ${type.source}`, async () => {
      const r = await rawGet(server.url, '/' + name.split('/').map(encodeURIComponent).join('/'));
      assert.equal(r.status, 200);
      assert.match(r.type, type);
      assert.deepEqual(r.body, Buffer.from(body));
    });
  }

  test('a folder serves its index.html', async () => {
    const r = await rawGet(server.url, '/?demo=x');
    assert.equal(r.status, 200);
    assert.equal(r.body.toString(), files['index.html'][0]);
  });

  test('a missing file is 404', async () => {
    assert.equal((await rawGet(server.url, '/nothing.html')).status, 404);
  });

  const escapes = ['/../secret.txt', '/%2e%2e/secret.txt', '/pic/../../secret.txt', '/pic/%2E%2E/%2E%2E/secret.txt',
    '/..%2fsecret.txt', '/..%5csecret.txt', '/link.txt', '/%00index.html'];
  for (const p of escapes) {
    test(`refuses ${p}`, async () => {
      const r = await rawGet(server.url, p);
      assert.ok(r.status >= 400, `status ${r.status}`);
      assert.ok(!r.body.toString().includes('SECRET'));
    });
  }

  test('close stops it', async () => {
    const other = await start(site);
    assert.equal((await rawGet(other.url, '/play.html')).status, 200);
    await other.close();
    await assert.rejects(rawGet(other.url, '/play.html'));
  });
});

// An indexed PNG written row by row with the given filters, so that every
// filter the reader knows is exercised.
function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a); const pb = Math.abs(p - b); const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}
function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])));
  return Buffer.concat([head, body, crc]);
}
function encodePng({ width, height, pixels, palette, filterOf, depth = 8, colour = 3, interlace = 0 }) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = depth; ihdr[9] = colour; ihdr[12] = interlace;
  const raw = Buffer.alloc(height * (width + 1));
  for (let y = 0; y < height; y++) {
    const f = filterOf(y);
    raw[y * (width + 1)] = f;
    for (let x = 0; x < width; x++) {
      const v = pixels[y * width + x];
      const a = x ? pixels[y * width + x - 1] : 0;
      const b = y ? pixels[(y - 1) * width + x] : 0;
      const c = x && y ? pixels[(y - 1) * width + x - 1] : 0;
      const pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][f];
      raw[y * (width + 1) + 1 + x] = (v - pred) & 0xff;
    }
  }
  const sig = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const z = zlib.deflateSync(raw);
  // The image data split over two chunks, as encoders may.
  return Buffer.concat([sig, chunk('IHDR', ihdr), chunk('PLTE', Buffer.from(palette)),
    chunk('IDAT', z.subarray(0, 7)), chunk('IDAT', z.subarray(7)), chunk('IEND', Buffer.alloc(0))]);
}

function randomPicture(width, height, seed) {
  let s = seed;
  const next = () => (s = (Math.imul(s, 1103515245) + 12345) >>> 0) >>> 16;
  const pixels = new Uint8Array(width * height);
  // Smooth runs and noise both, so that predictions wrap around 255.
  for (let i = 0; i < pixels.length; i++) pixels[i] = i % 7 < 3 ? (i * 3) & 0xff : next() & 0xff;
  const palette = new Uint8Array(768).map(() => next() & 0xff);
  return { width, height, pixels, palette };
}

describe('png', () => {
  const cases = [
    ['none', () => 0], ['sub', () => 1], ['up', () => 2], ['average', () => 3], ['paeth', () => 4],
    ['every filter in turn', (y) => y % 5],
  ];
  for (const [label, filterOf] of cases) {
    test(`reads rows filtered ${label}`, () => {
      const picture = randomPicture(37, 23, label.length);
      const png = decodePng(encodePng({ ...picture, filterOf }));
      assert.equal(png.width, 37);
      assert.equal(png.height, 23);
      assert.deepEqual(png.pixels, picture.pixels);
      assert.deepEqual(png.palette, picture.palette);
    });
  }

  const refused = [
    ['RGB', { colour: 2 }, /colour type 2/],
    ['16-bit', { depth: 16 }, /depth 16/],
    ['interlaced', { interlace: 1 }, /interlac/],
  ];
  for (const [label, change, message] of refused) {
    test(`refuses ${label}`, () => {
      const picture = randomPicture(4, 4, 1);
      assert.throws(() => decodePng(encodePng({ ...picture, filterOf: () => 0, ...change })), message);
    });
  }

  test('refuses a damaged file', () => {
    const good = encodePng({ ...randomPicture(8, 8, 2), filterOf: () => 1 });
    assert.throws(() => decodePng(Buffer.from('GIF89a')), /not a PNG/);
    const bad = Buffer.from(good);
    bad[40] ^= 0xff;
    assert.throws(() => decodePng(bad), /CRC|invalid|incorrect/i);
    assert.throws(() => decodePng(good.subarray(0, 50)), /past the end|IHDR|PLTE|unexpected end|bytes/i);
  });
});

describe('native', () => {
  test('dump names are read from the script', () => {
    assert.deepEqual(dumpNames('1:dump=a.png 200:dump=b.png,3:x 4:DUMP=c.png  5:esc-down'), ['a.png', 'b.png', 'c.png']);
    assert.deepEqual(dumpNames('1:x'), []);
  });

  test('level expansion is exact both ways', () => {
    for (let v = 0; v < 64; v++) {
      assert.equal(expandLevel(v) >> 2, v);
      if (v) assert.ok(expandLevel(v) > expandLevel(v - 1));
    }
    assert.deepEqual(Array.from(levelsOf(Uint8Array.of(0, 4, 130, 255))), [0, 1, 32, 63]);
    assert.equal(expandLevel(63), 255);
    assert.equal(expandLevel(0), 0);
  });

  const programs = [
    ['litcube', '5:x', /Plenk/],
    ['pathsolid', '5:x', /Plenk/],
    ['starvector', '5:x', /Plenk/],
    ['paircube', '5:x', /^$/],
    ['gridspin', '5:x', /^$/],
    ['wiresync', '5:esc-down', /^$/],
  ];
  for (const [name, end, stdout] of programs) {
    test(`${name}: dumps decode to a 320x200 picture in 6-bit levels`, async () => {
      const r = await runNative(name, { script: `1:dump=a.png 4:dump=b.png ${end}`, seed: 7 });
      assert.equal(r.code, 0, r.stderr);
      assert.match(r.stdout, stdout);
      assert.deepEqual(Object.keys(r.dumps).sort(), ['a.png', 'b.png']);
      for (const d of Object.values(r.dumps)) {
        assert.equal(d.pixels.length, 320 * 200);
        assert.deepEqual(Array.from(d.palette), Array.from(d.levels, expandLevel), 'palette entries are expanded levels');
        assert.ok(d.pixels.some((p) => p !== d.pixels[0]), 'the picture is one colour');
      }
    });
  }

  test('pathsolid reads its picture from its DOS folder', async () => {
    const r = await runNative('pathsolid', { script: '3:dump=a.png 4:x' });
    assert.equal(r.code, 0, r.stderr);
    assert.ok(new Set(r.dumps['a.png'].pixels).size > 100, 'no background picture');
  });

  test('the seed repeats a run, and another seed changes it', async () => {
    const script = '30:dump=s.png 31:x';
    const [a, b, c] = await Promise.all([1, 1, 2].map((seed) => runNative('starvector', { script, seed })));
    assert.deepEqual(a.dumps['s.png'].pixels, b.dumps['s.png'].pixels);
    assert.notDeepEqual(a.dumps['s.png'].pixels, c.dumps['s.png'].pixels);
  });

  test('a bad script fails with the event named', async () => {
    const r = await runNative('litcube', { script: '1:shift' });
    assert.notEqual(r.code, 0);
    assert.match(r.stderr, /1:shift/);
  });

  test('a missing program is named', async () => {
    await assert.rejects(runNative('litcube', { build: '/nonexistent' }), /no native litcube at \/nonexistent/);
  });

  // Chromium's own PNG decoder as a second opinion on ours.
  test('Chromium reads a dump as the same colours', async () => {
    const r = await runNative('pathsolid', { script: '40:dump=p.png 41:x' });
    assert.equal(r.code, 0, r.stderr);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-png-'));
    const top = await start(dir);
    const browser = await launchChromium();
    try {
      const dump = r.dumps['p.png'];
      fs.writeFileSync(path.join(dir, 'p.png'), dump.bytes);
      fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><img id=i src="p.png">');
      const page = await browser.newPage();
      await page.goto(`${top.url}/index.html`);
      const rgba = await page.evaluate(async () => {
        const img = document.getElementById('i');
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.naturalWidth; c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return Array.from(g.getImageData(0, 0, c.width, c.height).data);
      });
      assert.equal(rgba.length, 320 * 200 * 4);
      for (let i = 0; i < 320 * 200; i++) {
        const want = Array.from(dump.palette.subarray(dump.pixels[i] * 3, dump.pixels[i] * 3 + 3));
        const got = rgba.slice(i * 4, i * 4 + 3);
        if (want.some((v, k) => v !== got[k])) assert.fail(`pixel ${i}: Chromium ${got}, ours ${want}`);
      }
    } finally {
      await browser.close();
      await top.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
