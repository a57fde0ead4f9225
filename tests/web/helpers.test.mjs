// The browser tests' own tools: the file server, the PNG reader and the
// native runner, each checked on its own so that a site failure is never
// a tool's.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchChromium } from './browser.mjs';
import { LIMITS, start } from '../../web/serve.mjs';
import quoting from '../../web/quote.js';

const SERVE = new URL('../../web/serve.mjs', import.meta.url).pathname;
import { crc32, decodePng } from './png.mjs';
import { runNative, dumpNames, expandLevel, levelsOf } from './native.mjs';

function rawGet(url, rawPath, method = 'GET') {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = http.request({ hostname, port, path: rawPath, method, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], headers: res.headers,
        body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

// Opens `count` connections that send nothing; resolves once each is open
// or already closed, with them and how many of them the server has closed so
// far. The server resets what it closes, and a reset may reach a client
// before its own connect is told (Node 18, busy cores): closed all the same.
async function idleSockets(url, count) {
  const { port } = new URL(url);
  const sockets = [];
  const state = { sockets, closed: 0 };
  await Promise.all(Array.from({ length: count }, () => new Promise((resolve) => {
    const socket = net.connect(Number(port), '127.0.0.1', resolve);
    socket.on('error', (error) => { if (error.code !== 'ECONNRESET') throw error; });
    socket.on('close', () => { state.closed++; resolve(); });
    sockets.push(socket);
  })));
  return state;
}

// Waits until `done()` holds, for up to `ms`: a socket the server closed is
// told to its client a turn or more of the event loop later.
async function until(done, ms) {
  const end = Date.now() + ms;
  while (!done() && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 10));
  return done();
}

// What the server sends on one connection that sends `chunks`, a string at
// a time `gap` ms apart, until the server closes it; with the ms it took.
function converse(url, chunks, gap, bound) {
  const { port } = new URL(url);
  return new Promise((resolve, reject) => {
    const began = Date.now();
    const socket = net.connect(Number(port), '127.0.0.1');
    let reply = '';
    let timer;
    socket.on('data', (d) => { reply += d; });
    socket.on('error', () => {});
    socket.on('close', () => { clearInterval(timer); clearTimeout(limit); resolve({ reply, ms: Date.now() - began }); });
    const limit = setTimeout(() => { socket.destroy(); reject(new Error(`still open after ${bound} ms: ${reply}`)); }, bound);
    let i = 0;
    socket.on('connect', () => {
      socket.write(chunks[i++] ?? '');
      timer = setInterval(() => { if (i < chunks.length && socket.writable) socket.write(chunks[i++]); }, gap);
    });
  });
}

// A port that was free a moment ago.
function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Larger than the sockets' buffers hold, so that its reply stays under way.
const BIG = 32 << 20;
const PLAY_POLICY = "default-src 'none'; script-src 'self'";

describe('server', () => {
  let top;
  let site;
  let server;
  const files = {
    'index.html': ['<!doctype html><title>x</title>', /^text\/html/],
    'play.html': [`<!doctype html><meta http-equiv="Content-Security-Policy" content="${PLAY_POLICY}"><p>play</p>`,
      /^text\/html/],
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
    fs.writeFileSync(path.join(site, 'big.data'), Buffer.alloc(BIG, 7));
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
      assert.equal(r.headers['x-content-type-options'], 'nosniff');
    });
  }

  // Each page's own policy as a header, with the framing rule that a <meta>
  // cannot give; a refusal has a policy of its own.
  const policies = [
    ['/play.html', 200, `${PLAY_POLICY}; frame-ancestors 'self'`],
    ['/', 200, "frame-ancestors 'self'"],
    ['/nothing.html', 404, "default-src 'none'; frame-ancestors 'self'"],
  ];
  for (const [p, status, policy] of policies) {
    for (const method of ['GET', 'HEAD']) {
      test(`${method} ${p}: ${status}, with the policy ${policy}`, async () => {
        const r = await rawGet(server.url, p, method);
        assert.equal(r.status, status);
        assert.equal(r.headers['content-security-policy'], policy);
        assert.equal(r.headers['x-content-type-options'], 'nosniff');
        if (method === 'HEAD') assert.equal(r.body.length, 0);
      });
    }
  }

  for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS']) {
    test(`${method} is 405 and says what is allowed`, async () => {
      const r = await rawGet(server.url, '/play.html', method);
      assert.equal(r.status, 405);
      assert.equal(r.headers.allow, 'GET, HEAD');
    });
  }

  // Node hands CONNECT to a handler of its own, and closes the connection
  // without a word where there is none.
  test('CONNECT is 405 and says what is allowed', async () => {
    const r = await converse(server.url, ['CONNECT 127.0.0.1:22 HTTP/1.1\r\nHost: 127.0.0.1:22\r\n\r\n'], 100, 5000);
    assert.match(r.reply, /^HTTP\/1\.1 405 /);
    assert.match(r.reply, /\r\nAllow: GET, HEAD\r\n/i);
    assert.equal((await rawGet(server.url, '/play.html')).status, 200);
  });

  // Past node's limit on a request's head, a small page of ours that says how
  // long it may be; one within it is served.
  const limit = http.maxHeaderSize;
  for (const [what, rawPath, status] of [
    ['an address just within the limit', '/play.html?script=' + 'x'.repeat(limit - 200), 200],
    ['an address just past the limit', '/play.html?script=' + 'x'.repeat(limit), 431],
    ['a 108 KB address', '/play.html?script=' + '3:x,'.repeat(27000), 431],
  ]) {
    test(`${what} is ${status}`, async () => {
      const r = await rawGet(server.url, rawPath);
      assert.equal(r.status, status);
      if (status === 431) {
        assert.match(r.type, /^text\/html/);
        assert.equal(r.headers['x-content-type-options'], 'nosniff');
        const text = r.body.toString();
        assert.match(text, /address is too long/);
        assert.ok(text.includes(`at most ${limit} bytes`), text);
      }
    });
  }

  test('a long header is 431 too, and the server serves on', async () => {
    const r = await new Promise((resolve, reject) => {
      const { port } = new URL(server.url);
      http.get({ port, host: '127.0.0.1', path: '/', agent: false, headers: { Cookie: 'a='.padEnd(limit, 'b') } }, (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
      }).on('error', reject);
    });
    assert.equal(r, 431);
    assert.equal((await rawGet(server.url, '/play.html')).status, 200);
  });

  // More idle connections than the server holds: the oldest are closed, and
  // a new client is still served.
  test('idle connections past the cap are closed and a fresh request is served', async () => {
    const extra = 16;
    const idle = await idleSockets(server.url, LIMITS.connections + extra);
    try {
      const r = await rawGet(server.url, '/play.html');
      assert.equal(r.status, 200);
      assert.ok(await until(() => idle.closed >= extra, 10000), `the server closed ${idle.closed} of them`);
    } finally {
      for (const socket of idle.sockets) socket.destroy();
    }
  });

  // Idle connections are the ones the cap closes first: a reply under way
  // that keeps moving is not.
  test('the cap closes idle connections before one whose reply is under way', async () => {
    const small = await start(site, 0, { connections: 2 });
    try {
      const { port } = new URL(small.url);
      const download = new Promise((resolve, reject) => {
        http.get({ port, host: '127.0.0.1', path: '/big.data', agent: false }, (res) => {
          res.pause(); // nothing read while the idle ones arrive
          let length = 0;
          setTimeout(() => { res.on('data', (c) => { length += c.length; }); res.resume(); }, 500);
          res.on('end', () => resolve(length));
          res.on('error', reject);
        }).on('error', reject);
      });
      await new Promise((resolve) => setTimeout(resolve, 100));
      const idle = await idleSockets(small.url, 4);
      assert.equal(await download, BIG);
      assert.ok(await until(() => idle.closed >= 3, 10000), `the server closed ${idle.closed} of the idle ones`);
      for (const socket of idle.sockets) socket.destroy();
    } finally {
      await small.close();
    }
  });

  // Downloads that read a few bytes now and then: each is under way, and
  // none would ever be idle for long. A table full of them still takes a new
  // client, by closing the slowest; and one that keeps below the least rate
  // is closed on its own. What its buffers hold reaches a client before the
  // reset does, so each also sends an empty line (which a server skips
  // before a request), and a write on a connection reset fails at once.
  function trickle(url, every) {
    const { port } = new URL(url);
    const state = { length: 0, closed: false, ended: false };
    const socket = net.connect(Number(port), '127.0.0.1', () => {
      socket.write('GET /big.data HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
      socket.pause();
    });
    const timer = setInterval(() => {
      const chunk = socket.read(512);
      if (chunk) state.length += chunk.length;
      if (socket.writable) socket.write('\r\n');
    }, every);
    socket.on('error', () => {});
    socket.on('close', () => { state.closed = true; clearInterval(timer); });
    state.socket = socket;
    state.stop = () => { clearInterval(timer); socket.destroy(); };
    return state;
  }

  test('a full table of slow downloads closes the slowest for a new client', async () => {
    const small = await start(site, 0, { connections: 4, stallSeconds: 60 });
    const slow = [];
    try {
      for (let i = 0; i < 4; i++) {
        slow.push(trickle(small.url, 200));
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      await new Promise((resolve) => setTimeout(resolve, 300));
      const r = await rawGet(small.url, '/play.html');
      assert.equal(r.status, 200);
      assert.ok(await until(() => slow.some((s) => s.closed), 5000), 'none of the slow downloads was closed');
      assert.equal(slow.filter((s) => s.closed).length, 1, 'more than one was closed for one new client');
    } finally {
      for (const s of slow) s.stop();
      await small.close();
    }
  });

  test('a download that keeps below the least rate is closed', async () => {
    const quick = await start(site, 0, { stallSeconds: 1, leastBytesPerSecond: 1 << 20 });
    const slow = trickle(quick.url, 100);
    try {
      assert.ok(await until(() => slow.closed, 8000), `still open after 8 s, ${slow.length} bytes read`);
      assert.ok(slow.length < BIG, 'the whole file was read');
      assert.equal((await rawGet(quick.url, '/play.html')).status, 200);
    } finally {
      slow.stop();
      await quick.close();
    }
  });

  // A client that says nothing, one that trickles a request's head a few
  // bytes at a time, and one that keeps its connection after a reply: each
  // closed within seconds of its limit.
  const slow = [
    ['says nothing', [], 'idleSeconds', /^$/],
    ['trickles its request head', ['GET /play.html HTTP/1.1\r\n', ...'Host: 127.0.0.1\r\nX-Slow: ' + 'a'.repeat(40)], 'headerSeconds',
      /^HTTP\/1\.1 408 /],
    ['keeps its connection after a reply', ['GET /play.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'], 'keepAliveSeconds',
      /^HTTP\/1\.1 200 /],
  ];
  for (const [what, chunks, limitName, reply] of slow) {
    test(`a client that ${what} is closed after ${limitName}`, async () => {
      const limits = { headerSeconds: 3, requestSeconds: 6, keepAliveSeconds: 3, idleSeconds: 3 };
      limits[limitName] = 1;
      const quick = await start(site, 0, limits);
      try {
        const r = await converse(quick.url, chunks, 200, 3500);
        assert.match(r.reply, reply);
        assert.ok(r.ms >= 900, `closed after ${r.ms} ms`);
      } finally {
        await quick.close();
      }
    });
  }

  // The command: its port from MODE13_WEB_PORT, a bad one told in one line.
  const ports = [
    [{ MODE13_WEB_PORT: 'abc' }, [], "serve.mjs: MODE13_WEB_PORT is 'abc': give a port number from 1 to 65535"],
    [{ MODE13_WEB_PORT: '0' }, [], "serve.mjs: MODE13_WEB_PORT is '0': give a port number from 1 to 65535"],
    [{ MODE13_WEB_PORT: '65536' }, [], "serve.mjs: MODE13_WEB_PORT is '65536': give a port number from 1 to 65535"],
    [{ MODE13_WEB_PORT: '80\x1b[2J' }, [], "serve.mjs: MODE13_WEB_PORT is '80\\x1b[2J': give a port number from 1 to 65535"],
    [{}, ['80a'], "serve.mjs: the port is '80a': give a port number from 1 to 65535"],
  ];
  for (const [env, args, line] of ports) {
    test(`serve.mjs with ${JSON.stringify({ ...env, args })} says ${line}`, () => {
      for (const check of [[], ['--check']]) {
        const r = spawnSync(process.execPath, [SERVE, ...check, ...(check.length ? [] : [site]), ...args],
          { env: { ...process.env, ...env }, encoding: 'utf8', timeout: 10000 });
        assert.equal(r.status, 1, r.stderr);
        assert.equal(r.stderr, line + '\n');
        assert.equal(r.stdout, '');
      }
    });
  }

  // A folder it cannot serve is named with its control characters written out.
  test('serve.mjs names a folder it cannot serve in one line, escaped', () => {
    const r = spawnSync(process.execPath, [SERVE, '/nonexistent/\x1b[31mred\u202e\x9b2J', '9105'],
      { encoding: 'utf8', timeout: 10000 });
    assert.equal(r.status, 1, r.stderr);
    assert.match(r.stderr, /^serve\.mjs: cannot serve '\/nonexistent\/\\x1b\[31mred\\u202e\\u009b2J' on 127\.0\.0\.1:9105: [^\n]*\n$/);
  });

  // Run from a folder whose name has a space, and through a symbolic link
  // to it: it serves, rather than take itself for an import and end.
  for (const how of ['from a folder with a space', 'through a symbolic link']) {
    test(`serve.mjs runs ${how}`, async () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13 serve '));
      try {
        const copy = path.join(dir, 'a web');
        fs.mkdirSync(copy);
        for (const file of fs.readdirSync(path.dirname(SERVE))) {
          if (/\.(m?js)$/.test(file)) fs.copyFileSync(path.join(path.dirname(SERVE), file), path.join(copy, file));
        }
        let script = path.join(copy, 'serve.mjs');
        if (how === 'through a symbolic link') {
          fs.symlinkSync(copy, path.join(dir, 'link'));
          script = path.join(dir, 'link', 'serve.mjs');
        }
        const child = spawn(process.execPath, [script, site, String(await freePort())], { stdio: ['ignore', 'pipe', 'pipe'] });
        try {
          const said = await new Promise((resolve, reject) => {
            let out = '';
            child.stdout.on('data', (d) => { out += d; if (out.includes('\n')) resolve(out); });
            child.once('exit', (code) => reject(new Error(`exited ${code} having said '${out}'`)));
          });
          const url = /http:\/\/127\.0\.0\.1:\d+/.exec(said)?.[0];
          assert.ok(url, said);
          assert.equal((await rawGet(url, '/play.html')).status, 200);
        } finally {
          child.kill();
        }
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  }

  test('serve.mjs serves on the port MODE13_WEB_PORT names', async () => {
    const free = await freePort();
    const child = spawn(process.execPath, [SERVE, site], { env: { ...process.env, MODE13_WEB_PORT: String(free) } });
    try {
      const said = await new Promise((resolve, reject) => {
        child.stdout.once('data', (d) => resolve(String(d)));
        child.once('exit', (code) => reject(new Error(`exited ${code}`)));
      });
      assert.ok(said.includes(`http://127.0.0.1:${free}/`), said);
      const r = await rawGet(`http://127.0.0.1:${free}`, '/play.html');
      assert.equal(r.status, 200);
      assert.equal(r.headers['content-security-policy'], `${PLAY_POLICY}; frame-ancestors 'self'`);
    } finally {
      child.kill();
    }
  });

  test('a folder serves its index.html', async () => {
    const r = await rawGet(server.url, '/?demo=x');
    assert.equal(r.status, 200);
    assert.equal(r.body.toString(), files['index.html'][0]);
  });

  test('a missing file is 404: the site\'s own 404.html where it has one, with its policy', async () => {
    assert.equal((await rawGet(server.url, '/nothing.html')).status, 404);
    const page = `<!doctype html><meta http-equiv="Content-Security-Policy" content="${PLAY_POLICY}"><a href="./">mode13</a>`;
    fs.writeFileSync(path.join(site, '404.html'), page);
    try {
      for (const missing of ['/nothing.html', '/pic/none.png', '/pic/']) {
        const r = await rawGet(server.url, missing);
        assert.equal(r.status, 404, missing);
        assert.match(r.type, /^text\/html/);
        assert.equal(r.body.toString(), page, missing);
        assert.equal(r.headers['content-security-policy'], `${PLAY_POLICY}; frame-ancestors 'self'`);
      }
    } finally {
      fs.rmSync(path.join(site, '404.html'));
    }
  });

  const escapes = ['/../secret.txt', '/%2e%2e/secret.txt', '/pic/../../secret.txt', '/pic/%2E%2E/%2E%2E/secret.txt',
    '/..%2fsecret.txt', '/..%5csecret.txt', '/link.txt', '/%00index.html', '/pic/../play.html'];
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

// What the server and the page write of a text they did not choose: one
// line, nothing a terminal takes as a command or that reorders the line.
describe('quoting', () => {
  const cases = [
    ['plain words and letters', "litcube é ß ✓ 'x' \\x1b", "litcube é ß ✓ 'x' \\x1b"],
    ['a line break, a tab, a return', 'a\nb\tc\rd', 'a\\nb\\tc\\rd'],
    ['C0 controls and DEL', '\x00\x07\x1b]0;pwned\x07\x7f', '\\x00\\x07\\x1b]0;pwned\\x07\\x7f'],
    ['C1 controls', '\x9b2J\x85\x80\x9f', '\\u009b2J\\u0085\\u0080\\u009f'],
    ['the last character before C1 and the first after', '~\xa0', '~\xa0'],
    ['a right-to-left override and its end', 'abc\u202edef\u202c', 'abc\\u202edef\\u202c'],
    ['embeddings, isolates and marks', '\u202a\u202b\u202d\u2066\u2067\u2068\u2069\u200e\u200f\u061c',
      '\\u202a\\u202b\\u202d\\u2066\\u2067\\u2068\\u2069\\u200e\\u200f\\u061c'],
    ['characters beside the bidirectional ones', '\u200d\u2065\u206a\u202f', '\u200d\u2065\u206a\u202f'],
    ['a lone surrogate, either half', 'a\ud800b\udc00', 'a\\xed\\xa0\\x80b\\xed\\xb0\\x80'],
    ['a character past 16 bits, whole', '\u{1f600}', '\u{1f600}'],
  ];
  for (const [what, text, written] of cases) {
    test(`${what}: ${JSON.stringify(text)} is written ${JSON.stringify(written)}`, () => {
      assert.equal(quoting.printable(text), written);
      assert.equal(quoting.quoted(text), `'${written}'`);
      assert.equal(quoting.printable(written), written, 'written twice, it changes again');
    });
  }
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
