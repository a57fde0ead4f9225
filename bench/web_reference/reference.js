// The bench's reference for the page's processor time: the same module, its
// picture put whole into a 320x200 canvas at each animation frame and scaled
// by the browser, nearest neighbour, as large as the window allows.
//   reference.html?demo=NAME
"use strict";

(() => {
  const name = new URLSearchParams(location.search).get("demo");
  const context = document.getElementById("screen").getContext("2d", { alpha: false });
  const image = new ImageData(320, 200);
  // What the module asks of the page.
  globalThis.mode13 = { state: "loading", pace: "real", environment: ["MODE13_DISPLAY=web", "MODE13_SEED=1"],
    started() { this.state = "running"; }, mode() {}, refreshes: 0 };
  globalThis.Module = { print() {}, printErr() {}, onExit() { globalThis.mode13.state = "ended"; }, thisProgram: name };

  function frame() {
    const module = globalThis.Module;
    if (globalThis.mode13.state === "running") {
      // A picture of one pixel: the module then keeps the latest picture
      // for the 320x200 copy, at next to no cost of its own.
      if (!frame.fitted) frame.fitted = module._mode13_fit(1, 1) !== 0;
      module._mode13_draw();
      const at = module._mode13_shown_rgba();
      image.data.set(module.HEAPU8.subarray(at, at + 256000));
      context.putImageData(image, 0, 0);
    }
    if (globalThis.mode13.state !== "ended") requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);

  const script = document.createElement("script");
  script.src = `${name}.js`;
  document.body.append(script);
})();
