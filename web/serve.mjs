// A static file server for the site: loopback only, so nothing past this
// machine reaches it. `./demo web` runs it on a port of its choosing; the
// browser tests start it on any free port.
//   node web/serve.mjs FOLDER [PORT]
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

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

function refuse(res, status, message) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
  res.end(message + '\n');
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

export async function start(folder, port = 0) {
  const root = fs.realpathSync(path.resolve(folder));
  const server = http.createServer((req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') return refuse(res, 405, 'method not allowed');
    const urlPath = (req.url || '/').split(/[?#]/, 1)[0];
    // Refused before normalising, so "/a/../../x" never quietly becomes "/x".
    if (urlPath.split('/').some((part) => {
      try { return decodeURIComponent(part).split(/[\\/]/).includes('..'); } catch { return true; }
    })) return refuse(res, 403, 'forbidden');
    let file = resolveInside(root, urlPath);
    if (!file) return refuse(res, 403, 'forbidden');
    fs.stat(file, (err, st) => {
      if (!err && st.isDirectory()) {
        file = path.join(file, 'index.html');
        st = fs.existsSync(file) ? fs.statSync(file) : null;
      }
      if (err || !st || !st.isFile()) return refuse(res, 404, 'not found');
      // A symbolic link inside the folder may still point out of it.
      let real;
      try { real = fs.realpathSync(file); } catch { return refuse(res, 404, 'not found'); }
      const rel = path.relative(root, real);
      if (rel.startsWith('..') || path.isAbsolute(rel)) return refuse(res, 403, 'forbidden');
      const type = MIME[path.extname(file).toLowerCase()] || 'application/octet-stream';
      res.writeHead(200, { 'Content-Type': type, 'Content-Length': st.size, 'Cache-Control': 'no-store' });
      if (req.method === 'HEAD') return res.end();
      fs.createReadStream(real).on('error', () => res.destroy()).pipe(res);
    });
  });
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

// Run as a command: serve until Ctrl+C.
if (import.meta.url === `file://${process.argv[1]}`) {
  const [folder, port = '8070'] = process.argv.slice(2);
  if (!folder || !/^[0-9]+$/.test(port) || Number(port) > 65535) {
    console.error('usage: node web/serve.mjs FOLDER [PORT]');
    process.exit(2);
  }
  try {
    const site = await start(folder, Number(port));
    console.log(`serving ${folder} on ${site.url}/ (Ctrl+C to stop)`);
  } catch (error) {
    console.error(`cannot serve ${folder} on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  }
}
