// The site offline: every file of this build, by its SHA-256, and nothing
// else, all kept when the worker is installed (the whole site is about
// 1.4 MB), so that after one visit every demo runs offline. A file is kept
// only if it is this build's; one that is not means a new build is being
// served: the worker looks for it, and never hands that file to a page of
// this build. Each build keeps its files apart and drops the others'.
"use strict";
const FILES = {}; // made by the build: path -> SHA-256 of its bytes
const VERSION = ""; // made by the build: a hash of all of them
const CACHE = `mode13-${VERSION}`;

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");

// The file from the server if it is this build's, kept; otherwise an error,
// for no page of this build may run another's file.
async function fetchKept(path) {
  const response = await fetch(path, { cache: "no-store" });
  if (!response.ok) return response;
  const hash = hex(await crypto.subtle.digest("SHA-256", await response.clone().arrayBuffer()));
  if (hash !== FILES[path]) {
    self.registration.update();
    return new Response(`${path}: the site has a new build, which this page loads next`,
      { status: 503, statusText: "New Build", headers: { "Content-Type": "text/plain" } });
  }
  await (await caches.open(CACHE)).put(path, response.clone());
  return response;
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    await Promise.all(Object.keys(FILES).map(async (path) => {
      const response = await fetchKept(path);
      if (!response.ok) throw new Error(`${path} is not this build's (${response.status})`);
    }));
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
