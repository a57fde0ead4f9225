// The Save button: the picture on the canvas as the machine had it,
// 320 x 200, as NAME-N.png.
import { $, canvas, page } from "./page.js";

export function setUpSave(name) {
  let saved = 0;
  $("save").addEventListener("click", () => {
    const module = globalThis.Module;
    const at = page.state === "running" ? module._mode13_shown_rgba() : 0;
    if (at) {
      const picture = document.createElement("canvas");
      picture.width = 320;
      picture.height = 200;
      picture.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(module.HEAPU8.buffer, at, 256000).slice(), 320, 200), 0, 0);
      picture.toBlob((blob) => {
        if (!blob) return;
        const link = document.createElement("a");
        link.href = URL.createObjectURL(blob);
        link.download = `${name}-${++saved}.png`;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 1000);
      }, "image/png");
    }
    canvas.focus();
  });
}
