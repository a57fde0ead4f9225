// Pause, as the window's: the Pause key, P or the button hold the machine
// and its picture, and the next key, tap or press of the button goes on.
// A hidden page is paused until it is shown again.
import { $, canvas, page } from "./page.js";

export function pause(paused) {
  if (page.state === "running" && paused !== Boolean(page.isPaused)) globalThis.Module._mode13_pause(paused ? 1 : 0);
}

export function setUpPause(name) {
  const button = $("pause");
  // Called by the module.
  page.paused = (paused) => {
    page.isPaused = paused;
    button.textContent = paused ? "Resume" : "Pause";
    button.setAttribute("aria-pressed", String(paused));
    document.title = paused ? `${name} - paused - mode13` : `${name} - mode13`;
  };
  button.addEventListener("click", () => {
    pause(!page.isPaused);
    canvas.focus();
  });
  let hiddenPause = false;
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) {
      hiddenPause = !page.isPaused;
      pause(true);
    } else if (hiddenPause) {
      hiddenPause = false;
      pause(false);
    }
  });
}
