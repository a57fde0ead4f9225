// The player: reads the settings from the address, loads the demo's module,
// shows its picture at the browser's own pace (each animation frame shows the
// latest picture the emulated monitor showed), hands it the keys, and shows
// its closing lines as the PC's text screen did.
"use strict";

(() => {
  const demos = new Map(MODE13_DEMOS);
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const image = context.createImageData(320, 200);
  const textScreen = $("text");

  // What tests and the curious can read, as the native settings and dumps are.
  const page = (globalThis.mode13 = {
    state: "loading",
    exitCode: undefined,
    text: "",
    error: "",
    dumps: {},
    refreshes: 0,
    firstPictureAt: undefined,
    pace: "real",
    environment: [],
  });

  function fail(message) {
    page.state = "failed";
    page.error = message;
    const box = $("error");
    box.textContent = message;
    box.hidden = false;
  }

  const name = params.get("demo");
  const pace = params.get("pace") || "real";
  if (!demos.has(name)) {
    fail(`unknown demo ${JSON.stringify(name ?? "")}: choose one of ${[...demos.keys()].join(", ")}`);
    return;
  }
  if (pace !== "real" && pace !== "virtual") {
    fail(`unknown pace ${JSON.stringify(pace)}: choose real or virtual`);
    return;
  }
  document.title = `${name} - mode13`;
  $("name").textContent = name;
  $("about").textContent = demos.get(name);
  $("again").href = location.href;
  page.pace = pace;
  page.environment.push("MODE13_DISPLAY=web");
  for (const [parameter, setting] of [["seed", "MODE13_SEED"], ["script", "MODE13_SCRIPT"]]) {
    if (params.has(parameter)) page.environment.push(`${setting}=${params.get(parameter)}`);
  }

  // The picture fills the stage at 4:3, in whole device pixels, letterboxed.
  function fit() {
    const stage = $("stage");
    const ratio = window.devicePixelRatio || 1;
    let width = stage.clientWidth, height = Math.floor((width * 3) / 4);
    if (height > stage.clientHeight) {
      height = stage.clientHeight;
      width = Math.floor((height * 4) / 3);
    }
    canvas.style.width = `${Math.round(width * ratio) / ratio}px`;
    canvas.style.height = `${Math.round(height * ratio) / ratio}px`;
  }
  window.addEventListener("resize", fit);
  fit();

  // Each animation frame shows the latest picture the emulated monitor showed.
  function draw() {
    const module = globalThis.Module;
    const at = page.state === "running" ? module._mode13_picture() : 0;
    if (at) {
      image.data.set(module.HEAPU8.subarray(at, at + 256000));
      context.putImageData(image, 0, 0);
      if (page.firstPictureAt === undefined) page.firstPictureAt = performance.now();
    }
    if (page.state === "running" || page.state === "loading") requestAnimationFrame(draw);
  }
  requestAnimationFrame(draw);

  // Called by the module.
  page.started = () => {
    page.state = "running";
    page.startedAt = performance.now();
    canvas.focus();
  };
  page.mode = (graphics) => {
    canvas.hidden = !graphics;
    textScreen.hidden = graphics;
  };

  // The closing lines come with the terminal's colour codes, in the PC's
  // order of colours; they are shown as spans of those colours.
  const ansi = [30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97];
  const lines = [];
  function print(line) {
    let colour = 7, plain = "";
    const row = document.createElement("div");
    for (const part of line.split(/(\x1b\[[0-9;]*m)/)) {
      const code = /^\x1b\[([0-9;]*)m$/.exec(part);
      if (code) {
        const n = Number(code[1] || 0);
        colour = n === 0 ? 7 : Math.max(0, ansi.indexOf(n));
        continue;
      }
      if (!part) continue;
      const span = document.createElement("span");
      span.className = `c${colour}`;
      span.textContent = part;
      row.append(span);
      plain += part;
    }
    if (!row.childNodes.length) row.textContent = "\u00a0";
    textScreen.append(row);
    lines.push(plain);
    page.text = lines.join("\n");
  }
  const errors = [];

  function ended(code) {
    page.endedAt = performance.now();
    page.exitCode = code;
    canvas.hidden = true;
    textScreen.hidden = false;
    $("ended").hidden = false;
    if (code === 0) {
      page.state = "ended";
    } else {
      fail(errors.length ? errors[errors.length - 1] : `${name} ended with code ${code}`);
    }
  }

  globalThis.Module = {
    print,
    printErr: (line) => errors.push(line),
    onExit: ended,
    locateFile: (file) => file,
  };

  function key(event, down) {
    if (page.state !== "running" || event.ctrlKey || event.altKey || event.metaKey) return;
    // Reload, fullscreen and the developer tools stay the browser's.
    if (event.key === "F5" || event.key === "F11" || event.key === "F12") return;
    const module = globalThis.Module;
    const name = new TextEncoder().encode(event.key);
    if (name.length > 63) return;
    const at = module._mode13_key_name();
    module.HEAPU8.set(name, at);
    module.HEAPU8[at + name.length] = 0;
    if (module._mode13_key(down ? 1 : 0)) event.preventDefault();
  }
  canvas.addEventListener("keydown", (event) => key(event, true));
  canvas.addEventListener("keyup", (event) => key(event, false));

  $("fullscreen").addEventListener("click", () => {
    $("stage").requestFullscreen?.().then(() => canvas.focus(), () => {});
  });
  let saved = 0;
  $("save").addEventListener("click", () => {
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = `${name}-${++saved}.png`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, "image/png");
    canvas.focus();
  });

  const module = document.createElement("script");
  module.src = `${name}.js`;
  module.onerror = () => fail(`${name}.js could not be loaded`);
  document.body.append(module);
})();
