// The keyboard on the picture, handed to the program by KeyboardEvent.key.
import { canvas, page } from "./page.js";
import { pause } from "./pause.js";

// Hands a key, by its KeyboardEvent.key name, to the program; returns
// whether the program takes it.
export function sendKey(key, down) {
  const module = globalThis.Module;
  const bytes = new TextEncoder().encode(key);
  if (bytes.length > 63) return false;
  const at = module._mode13_key_name();
  module.HEAPU8.set(bytes, at);
  module.HEAPU8[at + bytes.length] = 0;
  return module._mode13_key(down ? 1 : 0) !== 0;
}

// Paused, a key resumes and goes no further, its release too.
const resumers = new Set();
function key(event, down) {
  if (page.state !== "running" || event.ctrlKey || event.altKey || event.metaKey) return;
  // Reload, fullscreen and the developer tools stay the browser's, and Tab
  // moves the focus on, so that the keyboard can leave the picture.
  if (["F5", "F11", "F12", "Tab"].includes(event.key)) return;
  if (!down && resumers.delete(event.code)) return event.preventDefault();
  if (down && (page.isPaused || event.key === "Pause" || event.key === "p" || event.key === "P")) {
    event.preventDefault();
    if (event.repeat || ["Shift", "Control", "Alt", "Meta", "CapsLock"].includes(event.key)) return;
    resumers.add(event.code);
    return pause(!page.isPaused);
  }
  if (sendKey(event.key, down)) event.preventDefault();
}

export function setUpKeys() {
  canvas.addEventListener("keydown", (event) => key(event, true));
  canvas.addEventListener("keyup", (event) => key(event, false));
}
