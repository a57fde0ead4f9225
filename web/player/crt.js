// The CRT look or sharp pixels, as last chosen on this site: the module
// draws either into the canvas.
import { $, canvas, page } from "./page.js";

const crtKey = "mode13.crt";
let crt = false;

// Below the rows its lines need, the look only softens the picture: the note
// by the button says so, and what would show them.
export function showCrt() {
  $("crt").setAttribute("aria-pressed", String(crt));
  if (page.state !== "running") return;
  const module = globalThis.Module;
  module._mode13_crt(crt ? 1 : 0);
  const rows = module._mode13_picture_rows(), lined = module._mode13_lined_rows();
  const short = crt && rows > 0 && rows < lined;
  const note = $("crt-note");
  note.hidden = !short;
  note.textContent = short ? `The CRT lines need ${lined} rows of screen pixels; the picture has ${rows} here, so it ` +
    `is only softened.${document.fullscreenElement ? "" : " Fullscreen or a larger window may show them."}` : "";
}

export function setUpCrt() {
  try {
    crt = localStorage.getItem(crtKey) === "on";
  } catch { /* no storage: sharp, and not remembered */ }
  $("crt").addEventListener("click", () => {
    crt = !crt;
    try {
      localStorage.setItem(crtKey, crt ? "on" : "off");
    } catch { /* shown, not remembered */ }
    showCrt();
    canvas.focus();
  });
}
