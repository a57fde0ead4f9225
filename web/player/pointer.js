// A click or a touch on the picture: let go within MODE13_HOLD_MS it is a
// tap, the space bar pressed and let go, whose character the program reads;
// held longer it is Esc, down from then until it is let go. One press at a
// time; pointer events alone, so that a touch is never also a mouse event.
import { canvas, page } from "./page.js";
import { sendKey } from "./keys.js";
import { pause } from "./pause.js";

let press = null;

function lift(event, tap) {
  if (!press || event.pointerId !== press.id) return;
  clearTimeout(press.timer);
  if (page.state === "running") {
    if (press.held) {
      sendKey("Escape", false);
    } else if (tap) {
      sendKey(" ", true);
      sendKey(" ", false);
    }
  }
  press = null;
}

export function setUpPointer() {
  canvas.addEventListener("pointerdown", (event) => {
    if (page.state !== "running" || press || !event.isPrimary || event.button !== 0) return;
    event.preventDefault();
    canvas.focus();
    if (page.isPaused) return pause(false);
    canvas.setPointerCapture(event.pointerId);
    const held = () => {
      press.held = true;
      sendKey("Escape", true);
    };
    press = { id: event.pointerId, held: false, timer: setTimeout(held, MODE13_HOLD_MS) };
  });
  canvas.addEventListener("pointerup", (event) => lift(event, true));
  // Taken back by the browser (a scroll, a gesture): no tap.
  canvas.addEventListener("pointercancel", (event) => lift(event, false));
  // No menu for a long press, and no mouse events or click made up from a touch.
  canvas.addEventListener("contextmenu", (event) => { if (press) event.preventDefault(); });
  canvas.addEventListener("touchstart", (event) => event.preventDefault(), { passive: false });
}
