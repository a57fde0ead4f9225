// Runs a native program headless, as the reference the browser build must
// match: same script, same seed, virtual time.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodePng } from './png.mjs';

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export function nativeBuild() {
  return path.resolve(process.env.MODE13_NATIVE_BUILD || path.join(REPO, 'build'));
}

export function programPath(name, build = nativeBuild()) {
  return path.join(build, 'programs', name);
}

// The dump names of a script, in the order written.
export function dumpNames(script) {
  return script.split(/[ ,]+/).filter(Boolean)
    .map((event) => /^\d+:dump=(.+)$/i.exec(event))
    .filter(Boolean)
    .map((m) => m[1]);
}

// A PNG palette entry is (v << 2) | (v >> 4) of a 6-bit level v; the top six
// bits give v back exactly.
export function levelsOf(palette) {
  return palette.map((c) => c >> 2);
}

export function expandLevel(v) {
  return ((v << 2) | (v >> 4)) & 0xff;
}

export async function runNative(name, { script = '', seed, build = nativeBuild(), timeoutMs = 60000 } = {}) {
  const program = programPath(name, build);
  if (!fs.existsSync(program)) {
    throw new Error(`no native ${name} at ${program}: build it first (./demo test), or set MODE13_NATIVE_BUILD`);
  }
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), `mode13-native-${name}-`));
  const env = { ...process.env, MODE13_DISPLAY: 'headless', MODE13_SCRIPT: script, NO_COLOR: '1' };
  delete env.MODE13_SPEED;
  delete env.MODE13_RECORD;
  delete env.MODE13_HEAP;
  delete env.MODE13_DOS_DIR;
  if (seed !== undefined) env.MODE13_SEED = String(seed);
  else delete env.MODE13_SEED;
  if (name === 'pathsolid') env.MODE13_DOS_DIR = path.join(build, 'pathsolid-data');
  try {
    const { code, stdout, stderr } = await new Promise((resolve) => {
      execFile(program, [], { cwd, env, timeout: timeoutMs, maxBuffer: 1 << 20 }, (err, out, errOut) => {
        resolve({ code: err ? (err.code ?? err.signal ?? 'error') : 0, stdout: out, stderr: errOut });
      });
    });
    const dumps = {};
    for (const file of dumpNames(script)) {
      const where = path.join(cwd, file);
      if (!fs.existsSync(where)) continue;
      const bytes = fs.readFileSync(where);
      const png = decodePng(bytes);
      dumps[file] = { ...png, levels: levelsOf(png.palette), bytes };
    }
    return { code, stdout, stderr, dumps };
  } finally {
    fs.rmSync(cwd, { recursive: true, force: true });
  }
}
