// Writes each demo's own page, NAME.html, from the player (play.html) and
// the list of demos (demos.js): its title, description, words and link
// preview in the HTML itself, for a reader that runs no script; and the
// gallery's entries (index.html), from the same list. Given the
// address the site is served at, the previews' addresses are absolute, in
// these pages, the gallery and the page for a missing one.
//   node web/pages.mjs SITE [URL]
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const [site, address] = process.argv.slice(2);
if (!site || process.argv.length > 4) {
  console.error('usage: node web/pages.mjs SITE [URL]');
  process.exit(2);
}
let base = null;
if (address) {
  try {
    base = new URL(address.endsWith('/') ? address : `${address}/`);
  } catch { /* told below */ }
  if (!base || !/^https?:$/.test(base.protocol) || base.search || base.hash) {
    console.error(`pages: '${address}' is not an http or https address`);
    process.exit(2);
  }
}

const read = (file) => fs.readFileSync(path.join(site, file), 'utf8');
const list = vm.runInNewContext(`${read('demos.js')}\n({ MODE13_DEMOS, MODE13_GALLERY_NOTES, MODE13_KEYS, MODE13_ANY_KEY })`);

const escape = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const absolute = (file) => (base ? new URL(file, base).href : file);

// Sets the content of a <meta> (name= or property=), or adds one.
function meta(html, key, value) {
  const attribute = key.startsWith('og:') ? 'property' : 'name';
  const tag = `<meta ${attribute}="${key}" content="${escape(value)}">`;
  const existing = new RegExp(`<meta ${attribute}="${key}" content="[^"]*">`);
  return existing.test(html) ? html.replace(existing, tag) : html.replace('<meta name="theme-color"', `${tag}\n<meta name="theme-color"`);
}

// What every page's preview says: its title, description, picture and
// address; the address only where it is known.
function preview(html, { title, about, picture, page }) {
  html = html.replace(/<title>[^<]*<\/title>/, `<title>${escape(title)}</title>`);
  html = meta(html, 'description', about);
  html = meta(html, 'og:title', title);
  html = meta(html, 'og:description', about);
  html = meta(html, 'og:image', absolute(`pictures/${picture}-preview.png`));
  html = meta(html, 'og:image:width', '640');
  html = meta(html, 'og:image:height', '400');
  html = meta(html, 'og:image:alt', `${picture}: a picture of the demo`);
  html = meta(html, 'twitter:card', 'summary_large_image');
  if (base) {
    html = meta(html, 'og:url', absolute(page));
    html = html.replace('<link rel="icon"', `<link rel="canonical" href="${escape(absolute(page))}">\n<link rel="icon"`);
  }
  return html;
}

const player = read('play.html');
for (const [name, about] of list.MODE13_DEMOS) {
  const keys = list.MODE13_KEYS[name] ?? list.MODE13_ANY_KEY;
  let html = preview(player, { title: `${name} - mode13`, about, picture: name, page: `${name}.html` });
  html = html.replace('<body class="play">', `<body class="play" data-demo="${name}">`)
    .replace('<h1 id="name">mode13</h1>', `<h1 id="name">${name}</h1>`)
    .replace('<p id="about"></p>', `<p id="about">${escape(about)}</p>`)
    .replace('<p id="keys"></p>', `<p id="keys">${escape(keys)}</p>`)
    .replace('aria-label="the demo"', `aria-label="${name}: ${escape(about)}"`);
  fs.writeFileSync(path.join(site, `${name}.html`), html);
}
// Each entry: its moving picture (its first frame where motion is to be
// reduced), its name and what it shows.
const entries = list.MODE13_DEMOS.map(([name, about]) => {
  const note = list.MODE13_GALLERY_NOTES[name];
  return `<li><a href="${name}.html"><picture><source srcset="pictures/${name}.png" media="(prefers-reduced-motion: reduce)">` +
    `<img src="pictures/${name}.webp" alt="${name}, moving" width="320" height="200" loading="lazy"></picture>` +
    `<strong>${name}</strong><span>${escape(about)}</span>${note ? `<em>${escape(note)}</em>` : ''}</a></li>\n`;
});
const gallery = read('index.html').replace(/<ul id="demos">\n[^]*?<\/ul>/, `<ul id="demos">\n${entries.join('')}</ul>`);
fs.writeFileSync(path.join(site, 'index.html'), gallery);
if (base) {
  const title = /<title>([^<]*)<\/title>/.exec(gallery)[1];
  const about = /<meta name="description" content="([^"]*)">/.exec(gallery)[1];
  fs.writeFileSync(path.join(site, 'index.html'), preview(gallery, { title, about, picture: 'litcube', page: '' }));
  // The missing page's links work at any depth.
  const missing = read('404.html').replace(/(href|src)="(?!https?:|#)([^"]*)"/g, (_, a, file) => `${a}="${absolute(file)}"`);
  fs.writeFileSync(path.join(site, '404.html'), missing);
}
