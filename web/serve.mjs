// A static file server for the site: loopback only, so nothing past this
// machine reaches it. `./demo web` runs it on the port MODE13_WEB_PORT names;
// the browser tests start it on any free port.
//   node web/serve.mjs FOLDER [PORT]
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import quoting from './quote.js';

export const { quoted } = quoting;

export const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.mp4': 'video/mp4',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
};

// How long a client may keep a connection and how many it may hold, so that
// idle or slow ones cannot use up the descriptors and lock others out.
export const LIMITS = {
  headerSeconds: 10, // to send a request's headers
  requestSeconds: 30, // to send the whole request
  keepAliveSeconds: 5, // between requests on one connection
  idleSeconds: 30, // of silence either way, at any time
  // A reply that moves fewer bytes than this in a stretch of stallSeconds is
  // dropped: a modem's 56 kbit/s moves 7000 a second.
  stallSeconds: 20,
  leastBytesPerSecond: 1024,
  connections: 256, // open at once: past it, the slowest (an idle one first) is closed
};

// Every reply's. A page may be framed only by the site's own pages; HTML
// pages carry their own policy too (policyOf).
const COMMON = { 'X-Content-Type-Options': 'nosniff' };
const FRAMING = "frame-ancestors 'self'";
// The policy of a reply of the server's own: it loads nothing.
const OWN = { ...COMMON, 'Content-Security-Policy': `default-src 'none'; ${FRAMING}` };

// The page's own Content-Security-Policy, from its <meta> tag, with the
// framing rule that only a header can give.
export function policyOf(html) {
  const tag = /<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"/i.exec(html);
  return tag ? `${tag[1]}; ${FRAMING}` : FRAMING;
}

function refuse(res, status, message, headers = {}) {
  res.writeHead(status, { ...OWN, 'Content-Type': 'text/plain; charset=utf-8', ...headers });
  res.end(message + '\n');
}

// The answer to a request node could not read: a small page for an address
// past node's limit on a request's head, which a long script reaches; a bare
// status for the rest.
function answerBadRequest(error, socket, headLimit) {
  if (!socket.writable || error.code === 'ECONNRESET') return socket.destroy();
  let status = 400;
  let body = 'bad request\n';
  let type = 'text/plain; charset=utf-8';
  if (error.code === 'HPE_HEADER_OVERFLOW') {
    status = 431;
    type = 'text/html; charset=utf-8';
    body = '<!doctype html>\n<html lang="en"><meta charset="utf-8"><title>Address too long - mode13</title>\n' +
      '<h1>The address is too long</h1>\n' +
      `<p>This server takes an address of at most ${headLimit} bytes, together with the rest of the request's ` +
      'headers, and this one is longer. Shorten its script.</p>\n<p><a href="/">All demos</a></p>\n';
  } else if (error.code === 'ERR_HTTP_REQUEST_TIMEOUT') {
    status = 408;
    body = 'request timeout\n';
  }
  replyAndClose(socket, status, type, body);
}

// A reply written on the socket itself, where node has no response to give.
function replyAndClose(socket, status, type, body, headers = {}) {
  const all = { ...OWN, ...headers, 'Content-Type': type, 'Content-Length': Buffer.byteLength(body), Connection: 'close' };
  socket.end(`HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\n` +
    Object.entries(all).map(([k, v]) => `${k}: ${v}\r\n`).join('') + '\r\n' + body);
}

// At most `most.connections` connections: a new one past that closes the
// slowest of the others, the one that has moved the fewest bytes a second
// since it opened (one with no reply under way first, the oldest of those).
// And a reply that moves too few bytes in a stretch is dropped, however
// steadily it trickles. A socket is out of the count once destroyed: its
// 'close' comes later, and a burst of connections would otherwise find the
// same closed one again and again.
function capConnections(server, most) {
  // Reset, so that what its buffers hold is not still sent to it.
  const drop = (socket) => (socket.resetAndDestroy ? socket.resetAndDestroy() : socket.destroy());
  const open = new Map(); // socket -> when it opened, in ms
  const busy = new WeakMap();
  server.on('connection', (socket) => {
    for (const other of open.keys()) if (other.destroyed) open.delete(other);
    open.set(socket, Date.now());
    busy.set(socket, 0);
    socket.once('close', () => open.delete(socket));
    if (open.size <= most.connections) return;
    const now = Date.now();
    let slowest = null;
    let least = Infinity;
    for (const [other, opened] of open) {
      if (other === socket) continue;
      const age = now - opened + 1;
      const rate = busy.get(other) === 0 ? -age : other.bytesWritten / age;
      if (rate < least) [slowest, least] = [other, rate];
    }
    drop(slowest ?? socket);
  });
  server.on('request', (req, res) => {
    const socket = req.socket;
    busy.set(socket, busy.get(socket) + 1);
    let mark = socket.bytesWritten;
    const watch = setInterval(() => {
      const moved = socket.bytesWritten - mark;
      mark = socket.bytesWritten;
      if (moved < most.leastBytesPerSecond * most.stallSeconds) drop(socket);
    }, most.stallSeconds * 1000);
    watch.unref();
    res.once('close', () => {
      clearInterval(watch);
      busy.set(socket, busy.get(socket) - 1);
    });
  });
}

// Maps a request path to a file inside root, or null when it would leave it.
export function resolveInside(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const file = path.resolve(root, '.' + path.posix.normalize('/' + decoded));
  const rel = path.relative(root, file);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return null;
  return file;
}

export async function start(folder, port = 0, limits = {}) {
  const root = fs.realpathSync(path.resolve(folder));
  const most = { ...LIMITS, ...limits };
  // Node checks the header and request deadlines at this interval.
  const checkEvery = 1000 * Math.min(1, most.headerSeconds);
  const server = http.createServer({ connectionsCheckingInterval: checkEvery }, (req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') return refuse(res, 405, 'method not allowed', { Allow: 'GET, HEAD' });
    const urlPath = (req.url || '/').split(/[?#]/, 1)[0];
    // Refused before normalising, so "/a/../../x" never quietly becomes "/x".
    if (urlPath.split('/').some((part) => {
      try { return decodeURIComponent(part).split(/[\\/]/).includes('..'); } catch { return true; }
    })) return refuse(res, 403, 'forbidden');
    let file = resolveInside(root, urlPath);
    if (!file) return refuse(res, 403, 'forbidden');
    // What is not there gets the site's own 404.html, where it has one.
    const notFound = () => fs.readFile(path.join(root, '404.html'), (error, html) => {
      if (error) return refuse(res, 404, 'not found');
      res.writeHead(404, { ...COMMON, 'Content-Type': MIME['.html'], 'Content-Length': html.length, 'Cache-Control': 'no-store',
        'Content-Security-Policy': policyOf(html.toString()) });
      res.end(req.method === 'HEAD' ? undefined : html);
    });
    fs.stat(file, (err, st) => {
      if (!err && st.isDirectory()) {
        file = path.join(file, 'index.html');
        st = fs.existsSync(file) ? fs.statSync(file) : null;
      }
      if (err || !st || !st.isFile()) return notFound();
      // A symbolic link inside the folder may still point out of it.
      let real;
      try { real = fs.realpathSync(file); } catch { return notFound(); }
      const rel = path.relative(root, real);
      if (rel.startsWith('..') || path.isAbsolute(rel)) return refuse(res, 403, 'forbidden');
      const type = MIME[path.extname(file).toLowerCase()] || 'application/octet-stream';
      const headers = { ...COMMON, 'Content-Type': type, 'Content-Length': st.size, 'Cache-Control': 'no-store' };
      if (type.startsWith('text/html')) {
        // A page is read whole, for its policy.
        return fs.readFile(real, (error, html) => {
          if (error) return notFound();
          res.writeHead(200, { ...headers, 'Content-Length': html.length, 'Content-Security-Policy': policyOf(html.toString()) });
          res.end(req.method === 'HEAD' ? undefined : html);
        });
      }
      res.writeHead(200, headers);
      if (req.method === 'HEAD') return res.end();
      fs.createReadStream(real).on('error', () => res.destroy()).pipe(res);
    });
  });
  server.headersTimeout = most.headerSeconds * 1000;
  server.requestTimeout = most.requestSeconds * 1000;
  server.keepAliveTimeout = most.keepAliveSeconds * 1000;
  server.timeout = most.idleSeconds * 1000;
  server.on('clientError', (error, socket) => answerBadRequest(error, socket, server.maxHeaderSize ?? http.maxHeaderSize));
  capConnections(server, most);
  // Node hands CONNECT here, not to the handler above.
  server.on('connect', (req, socket) => replyAndClose(socket, 405, 'text/plain; charset=utf-8', 'method not allowed\n',
    { Allow: 'GET, HEAD' }));
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const address = server.address();
  return {
    url: `http://127.0.0.1:${address.port}`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

// The port from the command line or MODE13_WEB_PORT (8070 where neither
// gives one), or the one line that says what is wrong with it.
export function portFrom(argument, env = process.env) {
  const [given, origin] = argument !== undefined ? [argument, 'the port'] :
    env.MODE13_WEB_PORT ? [env.MODE13_WEB_PORT, 'MODE13_WEB_PORT'] : ['8070', ''];
  if (/^[0-9]{1,5}$/.test(given) && Number(given) >= 1 && Number(given) <= 65535) return { port: Number(given) };
  return { error: `${origin} is ${quoted(given)}: give a port number from 1 to 65535` };
}

// Run as a command: serve until Ctrl+C. With --check, only says whether the
// port is good, so that `./demo web` finds out before it builds.
// Run as a command, by whatever path: a name with a space is escaped in the
// URL, and a symbolic link is resolved in it.
function runAsCommand() {
  try {
    return process.argv[1] !== undefined &&
      fs.realpathSync(process.argv[1]) === fs.realpathSync(fileURLToPath(import.meta.url));
  } catch {
    return false;
  }
}
if (runAsCommand()) {
  const args = process.argv.slice(2);
  const check = args[0] === '--check';
  const [folder, argument] = check ? [undefined, args[1]] : args;
  if ((!check && !folder) || args.length > 2) {
    console.error('usage: node web/serve.mjs FOLDER [PORT]');
    process.exit(2);
  }
  const { port, error } = portFrom(argument);
  if (error) {
    console.error(`serve.mjs: ${error}`);
    process.exit(1);
  }
  if (check) process.exit(0);
  try {
    const site = await start(folder, port);
    console.log(`serving ${quoted(folder)} on ${site.url}/ (Ctrl+C to stop)`);
  } catch (error) {
    console.error(`serve.mjs: cannot serve ${quoted(folder)} on 127.0.0.1:${port}: ${quoting.printable(error.message)}`);
    process.exit(1);
  }
}
