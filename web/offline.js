// Registers the service worker (sw.js) that keeps the site for use offline.
// When a new build of the site takes over, the page loads again from it, so
// that nothing of the old build runs beside the new one.
"use strict";
if ("serviceWorker" in navigator) {
  const updating = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.addEventListener("controllerchange", () => {
    if (updating) location.reload();
  });
  navigator.serviceWorker.register("sw.js").catch(() => {});
}
