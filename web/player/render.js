// The picture at the browser's own pace: each animation frame shows the
// latest picture the emulated monitor showed, scaled in the module as the
// window scales it, into a canvas of the device's own pixels.
import { canvas, page } from "./page.js";

// Desynchronized: each picture of the canvas goes to the screen on its own,
// without a commit of the whole page's layers at each one.
const context = canvas.getContext("2d", { alpha: false, desynchronized: true });

// Draws what changed of the picture into the canvas: the module scales it
// into pixels of the canvas's size, and only the band of rows it drew is
// put. Returns whether anything was drawn.
let fitted = null; // the pixels the module draws into
let image = null; // the same, seen as the canvas's
export function render(module) {
  if (!fitted || fitted.width !== canvas.width || fitted.height !== canvas.height) {
    const at = module._mode13_fit(canvas.width, canvas.height);
    fitted = at ? { at, width: canvas.width, height: canvas.height } : null;
    image = null;
    if (!fitted) return false;
  }
  const band = module._mode13_draw();
  if (!band) return false;
  // The memory may have grown, and left the old view empty.
  if (!image || image.data.buffer !== module.HEAPU8.buffer) {
    const bytes = new Uint8ClampedArray(module.HEAPU8.buffer, fitted.at, fitted.width * fitted.height * 4);
    image = new ImageData(bytes, fitted.width, fitted.height);
  }
  const [x, y, width, height] = module.HEAP32.subarray(band >> 2, (band >> 2) + 4);
  context.putImageData(image, 0, 0, x, y, width, height);
  return true;
}

function frame() {
  if (page.state === "running" && render(globalThis.Module) && page.firstPictureAt === undefined) {
    page.firstPictureAt = performance.now();
  }
  if (page.state === "running" || page.state === "loading") requestAnimationFrame(frame);
}

export function startFrames() {
  requestAnimationFrame(frame);
}
