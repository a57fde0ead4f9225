// The picture, or the closing lines, fitted to the stage.
import { $, canvas, page, textScreen } from "./page.js";
import { render } from "./render.js";
import { showCrt } from "./crt.js";
import { fitText } from "./text_screen.js";

// The canvas's backing store is its size in device pixels, whatever the
// style sheet made of it, so that each of its pixels is one of the screen's;
// and its box is made that many device pixels, at a whole device pixel.
// Otherwise the compositor stretches the store over the pixels the box
// touches: a phone's 292.5 CSS pixels at 51.36 showed a store of 878 rows
// on the 879 device rows of CSS pixels 51 to 344, one row twice. Where the
// ratio is whole, the box is whole CSS pixels too: a browser that emulates
// the ratio (headless Chromium) places layers on whole CSS pixels. Past
// MOST_SIDE on a side (a 4K screen's width is 3840) the store is smaller in
// proportion, and the style sheet stretches it: the module refuses a side
// past 8192, and every pixel more costs memory for detail that 320 columns
// do not have.
const MOST_SIDE = 4096;
export function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const step = Number.isInteger(ratio) ? 1 : 1 / ratio; // in CSS pixels
  const style = canvas.style;
  style.width = style.height = style.left = style.top = "";
  const natural = canvas.getBoundingClientRect();
  // Whole steps within the room the style gave it.
  const across = Math.floor(natural.width / step + 0.01), down = Math.floor(natural.height / step + 0.01);
  if (across < 1 || down < 1) return;
  let width = Math.round(across * step * ratio), height = Math.round(down * step * ratio);
  const over = Math.max(width, height) / MOST_SIDE;
  if (over > 1) [width, height] = [Math.floor(width / over), Math.floor(height / over)];
  style.width = `${across * step}px`;
  style.height = `${down * step}px`;
  const placed = canvas.getBoundingClientRect();
  const onStep = (at) => `${Math.round(at / step) * step - at}px`;
  style.left = onStep(placed.left + scrollX);
  style.top = onStep(placed.top + scrollY);
  if (width !== canvas.width || height !== canvas.height) {
    canvas.width = width;
    canvas.height = height;
    if (page.state === "running") {
      render(globalThis.Module);
      showCrt();
    }
  }
}

// After the observer's round: upright, the stage is as tall as what it
// holds, and a change within the round would be another round.
let fitting = false;
function fitSoon() {
  if (fitting) return;
  fitting = true;
  requestAnimationFrame(() => {
    fitting = false;
    if (!canvas.hidden) fitCanvas();
    if (!textScreen.hidden) fitText();
  });
}

export function setUpFit() {
  new ResizeObserver(fitSoon).observe($("stage"));
  addEventListener("resize", fitSoon);
}
