// The player: reads the settings from the address, loads the demo's module,
// shows its picture at the browser's own pace (each animation frame shows the
// latest picture the emulated monitor showed, scaled in the module as the
// window scales it, into a canvas of the device's own pixels), hands it the
// keys, clicks and touches, and shows its closing lines as the PC's text
// screen did.
"use strict";

(() => {
  const demos = new Map(MODE13_DEMOS.map(([name, about]) => [name, { about, keys: MODE13_KEYS[name] ?? MODE13_ANY_KEY }]));
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  // Desynchronized: each picture of the canvas goes to the screen on its
  // own, without a commit of the whole page's layers at each one.
  const context = canvas.getContext("2d", { alpha: false, desynchronized: true });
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

  // What the page says of the demo: each demo's own page (NAME.html) says
  // it in its HTML already, for readers that run no script; the player
  // (play.html?demo=NAME) says it once it knows the name.
  function describe(demo, about) {
    document.title = `${demo} - mode13`;
    const set = (selector, value) => document.querySelector(selector)?.setAttribute("content", value);
    set('meta[name="description"]', about);
    set('meta[property="og:title"]', document.title);
    set('meta[property="og:description"]', about);
    set('meta[property="og:image"]', new URL(`pictures/${demo}-preview.png`, location.href).href);
    canvas.setAttribute("aria-label", `${demo}: ${about}`);
  }

  function fail(message) {
    page.state = "failed";
    page.error = mode13Printable(message);
    const box = $("error");
    box.textContent = page.error;
    box.hidden = false;
  }

  const name = document.body.dataset.demo ?? params.get("demo");
  const pace = params.get("pace") || "real";
  if (!demos.has(name)) {
    fail(`unknown demo ${mode13Quoted(name ?? "")}: choose one of ${[...demos.keys()].join(", ")}`);
    return;
  }
  if (pace !== "real" && pace !== "virtual") {
    fail(`${name}: unknown pace ${mode13Quoted(pace)}: choose real or virtual`);
    return;
  }
  const { about, keys } = demos.get(name);
  describe(name, about);
  $("name").textContent = name;
  $("about").textContent = about;
  $("keys").textContent = keys;
  $("again").href = location.href;
  page.pace = pace;
  page.environment.push("MODE13_DISPLAY=web");
  for (const [parameter, setting] of [["seed", "MODE13_SEED"], ["script", "MODE13_SCRIPT"]]) {
    if (params.has(parameter)) page.environment.push(`${setting}=${params.get(parameter)}`);
  }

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
  function fitCanvas() {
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
  // The picture, or the closing lines, fitted to the stage after the
  // observer's round: upright, the stage is as tall as what it holds, and a
  // change within the round would be another round.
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
  new ResizeObserver(fitSoon).observe($("stage"));
  addEventListener("resize", fitSoon);

  // Draws what changed of the picture into the canvas: the module scales it
  // into pixels of the canvas's size, and only the band of rows it drew is
  // put. Returns whether anything was drawn.
  let fitted = null; // the pixels the module draws into
  let image = null; // the same, seen as the canvas's
  function render(module) {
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
  requestAnimationFrame(frame);

  // The CRT look or sharp pixels, as last chosen on this site: the module
  // draws either into the canvas.
  const crtButton = $("crt");
  const crtKey = "mode13.crt";
  let crt = false;
  try {
    crt = localStorage.getItem(crtKey) === "on";
  } catch { /* no storage: sharp, and not remembered */ }
  // Below the rows its lines need, the look only softens the picture: the
  // note by the button says so, and what would show them.
  const crtNote = $("crt-note");
  function showCrt() {
    crtButton.setAttribute("aria-pressed", String(crt));
    if (page.state !== "running") return;
    const module = globalThis.Module;
    module._mode13_crt(crt ? 1 : 0);
    const rows = module._mode13_picture_rows(), lined = module._mode13_lined_rows();
    const short = crt && rows > 0 && rows < lined;
    crtNote.hidden = !short;
    crtNote.textContent = short ? `The CRT lines need ${lined} rows of screen pixels; the picture has ${rows} here, so it ` +
      `is only softened.${document.fullscreenElement ? "" : " Fullscreen or a larger window may show them."}` : "";
  }
  crtButton.addEventListener("click", () => {
    crt = !crt;
    try {
      localStorage.setItem(crtKey, crt ? "on" : "off");
    } catch { /* shown, not remembered */ }
    showCrt();
    canvas.focus();
  });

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

  // Pause, as the window's: the Pause key, P or the button hold the machine
  // and its picture, and the next key, tap or press of the button goes on.
  // A hidden page is paused until it is shown again.
  const pauseButton = $("pause");
  page.paused = (paused) => {
    page.isPaused = paused;
    pauseButton.textContent = paused ? "Resume" : "Pause";
    pauseButton.setAttribute("aria-pressed", String(paused));
    document.title = paused ? `${name} - paused - mode13` : `${name} - mode13`;
  };
  function pause(paused) {
    if (page.state === "running" && paused !== Boolean(page.isPaused)) globalThis.Module._mode13_pause(paused ? 1 : 0);
  }
  pauseButton.addEventListener("click", () => {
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

  // The closing lines are the PC's 80 columns, each line as it is: the text
  // is made as large as lets 80 of its columns fit the page's width.
  const columns = 80;
  function fitText() {
    const probe = document.createElement("span");
    probe.textContent = "0".repeat(columns);
    probe.style.fontSize = "100px";
    textScreen.append(probe);
    const wide = probe.getBoundingClientRect().width;
    probe.remove();
    const style = getComputedStyle(textScreen);
    const room = textScreen.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    if (wide > 0 && room > 0) textScreen.style.fontSize = `${Math.min(18, Math.floor((100 * room / wide) * 100) / 100)}px`;
  }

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
      span.textContent = mode13Printable(part);
      row.append(span);
      plain += span.textContent;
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
    fitText();
    $("ended").hidden = false;
    pauseButton.disabled = true;
    if (code === 0) {
      page.state = "ended";
    } else {
      fail(errors.length ? errors[errors.length - 1] : `${name} ended with code ${code}`);
    }
  }

  // The module's files as it asks for them, so that a start that fails can
  // name the one that did. The server is asked again for each: a file that
  // is there may still be damaged, and then what the module said is told.
  const located = [];
  let failing = false;
  // Why a file cannot be had, or null if it can: a server's answer, or no
  // answer at all, which is being offline (or the site's server being down).
  async function unloadable(file) {
    try {
      const response = await fetch(file, { method: "HEAD", cache: "no-store" });
      return response.ok ? null : `HTTP ${response.status}${response.statusText ? ` ${response.statusText}` : ""}`;
    } catch {
      return navigator.onLine ? "no answer from the site: it is offline, or its server is down" : "the browser is offline";
    }
  }
  async function notStarted(reason) {
    if (failing || page.state !== "loading") return;
    failing = true;
    const said = String(reason?.message ?? reason ?? "").replace(/\s+/g, " ").trim();
    for (const file of located) {
      const status = await unloadable(file);
      if (status) return fail(`${name}: ${file} could not be loaded: ${status}`);
    }
    const damaged = reason instanceof WebAssembly.CompileError || /WebAssembly|wasm/i.test(said);
    fail(damaged ? `${name}: ${name}.wasm is damaged: ${said}` : `${name}: ${said || "the program did not start"}`);
  }
  // What goes wrong while the module loads: its own abort, or an error
  // thrown where it fetches its data.
  addEventListener("error", (event) => notStarted(event.error ?? event.message));
  addEventListener("unhandledrejection", (event) => notStarted(event.reason));

  globalThis.Module = {
    print,
    printErr: (line) => errors.push(line),
    onExit: ended,
    onAbort: (what) => {
      if (page.state === "running") fail(`${name}: the program stopped: ${String(what)}`);
      else notStarted(what);
    },
    locateFile: (file) => {
      located.push(file);
      return file;
    },
    // Its messages begin with the program's name, as the native ones do.
    thisProgram: name,
  };

  // Hands a key, by its KeyboardEvent.key name, to the program; returns
  // whether the program takes it.
  function sendKey(key, down) {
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
  canvas.addEventListener("keydown", (event) => key(event, true));
  canvas.addEventListener("keyup", (event) => key(event, false));

  // A click or a touch on the picture: let go within MODE13_HOLD_MS it is a
  // tap, the space bar pressed and let go, whose character the program reads;
  // held longer it is Esc, down from then until it is let go. One press at a
  // time; pointer events alone, so that a touch is never also a mouse event.
  let press = null;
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
  canvas.addEventListener("pointerup", (event) => lift(event, true));
  canvas.addEventListener("pointercancel", (event) => lift(event, false));
  // No menu for a long press, and no mouse events or click made up from a touch.
  canvas.addEventListener("contextmenu", (event) => { if (press) event.preventDefault(); });
  canvas.addEventListener("touchstart", (event) => event.preventDefault(), { passive: false });

  $("fullscreen").addEventListener("click", () => {
    $("stage").requestFullscreen?.().then(() => canvas.focus(), () => {});
  });
  let saved = 0;
  // The picture on the canvas as the machine had it, 320 x 200.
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

  // The module is built with WebAssembly's SIMD, which a browser without it
  // (Safari before 16.4) cannot compile: this tiny module with one vector
  // instruction is asked first.
  const simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
  if (!WebAssembly.validate(simd)) {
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
})();
