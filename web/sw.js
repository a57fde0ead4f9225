// The site offline: every file of this build, by its SHA-256, and nothing
// else. The page's own files are kept when the worker is installed; a
// program's, the first time it is opened. A file is kept only if it is this
// build's; one that is not means a new build is being served, and the worker
// looks for it. Each build keeps its files apart and drops the others'.
"use strict";
const FILES = {}; // made by the build: path -> SHA-256 of its bytes
const VERSION = ""; // made by the build: a hash of all of them
const CACHE = `mode13-${VERSION}`;
const SHELL = ["index.html", "play.html", "play.js", "demos.js", "offline.js", "style.css", "manifest.webmanifest"];

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");

// The file from the server, if it is this build's: kept, and returned.
async function fetchKept(path) {
  const response = await fetch(path, { cache: "no-store" });
  if (!response.ok) return response;
  const hash = hex(await crypto.subtle.digest("SHA-256", await response.clone().arrayBuffer()));
  if (hash !== FILES[path]) {
    self.registration.update();
    return response;
  }
  await (await caches.open(CACHE)).put(path, response.clone());
  return response;
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    for (const path of SHELL.filter((p) => p in FILES)) {
      const response = await fetchKept(path);
      if (!(await caches.match(path, { cacheName: CACHE }))) throw new Error(`${path} is not this build's (${response.status})`);
    }
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name.startsWith("mode13-") && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (event.request.method !== "GET" || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let path = url.pathname.slice(scope.pathname.length);
  if (path === "") path = "index.html";
  if (!(path in FILES)) return;
  event.respondWith((async () => {
    const kept = await caches.match(path, { cacheName: CACHE });
    return kept || fetchKept(path);
  })());
});
