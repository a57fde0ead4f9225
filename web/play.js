// The player: reads the settings from the address, loads the demo's module,
// shows its picture at the browser's own pace, hands it the keys, clicks and
// touches, and shows its closing lines as the PC's text screen did. Each of
// those is a module of its own in player/; this one puts them together and
// hands the module (NAME.js) what it calls.
import { $, canvas, fail, page, textScreen } from "./player/page.js";
import { describe, readAddress } from "./player/address.js";
import { fitCanvas, setUpFit } from "./player/fit.js";
import { startFrames } from "./player/render.js";
import { setUpCrt, showCrt } from "./player/crt.js";
import { setUpPause } from "./player/pause.js";
import { fitText, print } from "./player/text_screen.js";
import { locate, notStarted, setUpLoadErrors, unloadable } from "./player/load.js";
import { setUpKeys } from "./player/keys.js";
import { setUpPointer } from "./player/pointer.js";
import { setUpSave } from "./player/save.js";
import { hasSimd } from "./player/probe.js";

const demos = new Map(MODE13_DEMOS.map(([name, about]) => [name, { about, keys: MODE13_KEYS[name] ?? MODE13_ANY_KEY }]));
const address = readAddress(demos);
if (address.error) fail(address.error);
else play(address);

function play({ name, pace, environment }) {
  const { about, keys } = demos.get(name);
  describe(name, about);
  $("name").textContent = name;
  $("about").textContent = about;
  $("keys").textContent = keys;
  $("again").href = location.href;
  page.pace = pace;
  page.environment.push(...environment);

  setUpFit();
  startFrames();
  setUpCrt();

  // Called by the module.
  page.started = () => {
    page.state = "running";
    showCrt();
    page.startedAt = performance.now();
    canvas.focus();
  };
  page.mode = (graphics) => {
    canvas.hidden = !graphics;
    textScreen.hidden = graphics;
    if (graphics) fitCanvas();
    else fitText();
  };
  setUpPause(name);

  const errors = [];
  function ended(code) {
    page.endedAt = performance.now();
    page.exitCode = code;
    canvas.hidden = true;
    textScreen.hidden = false;
    fitText();
    $("ended").hidden = false;
    $("pause").disabled = true;
    if (code === 0) {
      page.state = "ended";
    } else {
      fail(errors.length ? errors[errors.length - 1] : `${name} ended with code ${code}`);
    }
  }
  setUpLoadErrors(name);

  globalThis.Module = {
    print,
    printErr: (line) => errors.push(line),
    onExit: ended,
    onAbort: (what) => {
      if (page.state === "running") fail(`${name}: the program stopped: ${String(what)}`);
      else notStarted(name, what);
    },
    locateFile: locate,
    // Its messages begin with the program's name, as the native ones do.
    thisProgram: name,
  };

  setUpKeys();
  setUpPointer();
  $("fullscreen").addEventListener("click", () => {
    $("stage").requestFullscreen?.().then(() => canvas.focus(), () => {});
  });
  setUpSave(name);

  if (!hasSimd()) {
    fail(`${name}: this browser has no WebAssembly SIMD, which the program needs: Chrome 91, Firefox 89 and Safari 16.4 have it`);
    return;
  }
  const module = document.createElement("script");
  module.src = `${name}.js`;
  module.onerror = async () => {
    const status = await unloadable(module.src);
    fail(`${name}: ${name}.js could not be loaded${status ? `: ${status}` : ""}`);
  };
  document.body.append(module);
}
