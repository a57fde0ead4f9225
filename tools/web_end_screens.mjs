// The pictures of docs/web.md's end screens: each demo's page after its end
// in headless Chromium, on a phone upright (390x844 CSS pixels at 3 device
// pixels each) and turned, and on a 1280x800 desktop; the six of each view
// side by side, each shrunk to 480 pixels across (ImageMagick's montage).
//   node tools/web_end_screens.mjs SITE OUT_DIR
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, '../tests/web/package.json'));
const { chromium } = require('playwright-core');
const { start } = await import(path.join(here, '../web/serve.mjs'));

const [site, out] = process.argv.slice(2);
if (!site || !out) {
  console.error('usage: node tools/web_end_screens.mjs SITE OUT_DIR');
  process.exit(2);
}
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const views = [['phone', phone], ['phone-turned', { ...phone, viewport: { width: 844, height: 390 } }],
  ['desktop', { viewport: { width: 1280, height: 800 } }]];
const demos = vm.runInNewContext(`${fs.readFileSync(path.join(site, 'demos.js'), 'utf8')}\nMODE13_DEMOS`).map(([name]) => name);

const server = await start(site);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
  args: ['--headless=new', '--no-sandbox', '--disable-gpu'] });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-shots-'));
try {
  for (const [view, options] of views) {
    const shots = [];
    for (const demo of demos) {
      const context = await browser.newContext(options);
      const page = await context.newPage();
      await page.goto(`${server.url}/${demo}.html?seed=1&script=${demo === 'wiresync' ? '30:esc-down' : '30:x'}`);
      await page.waitForFunction(() => window.mode13?.state === 'ended', null, { timeout: 30000 });
      await page.evaluate(() => document.activeElement?.blur());
      // Upright, the page's first 320 CSS pixels hold all there is to see.
      const clip = view === 'phone' ? { x: 0, y: 0, width: 390, height: 320 } : undefined;
      const file = path.join(work, `${view}-${demo}.png`);
      await page.screenshot({ path: file, clip });
      shots.push(file);
      await context.close();
    }
    execFileSync('montage', [...shots, '-tile', '3x2', '-geometry', '480x+6+6', '-background', '#333',
      '-depth', '8', '-colors', '64', '-define', 'png:compression-level=9', `PNG8:${path.join(out, `web-end-${view}.png`)}`]);
  }
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
