// The demo and its settings from the page's address, and what the page says
// of the demo.
import { canvas } from "./page.js";

const params = new URLSearchParams(location.search);

// The demo's name, pace and settings; or why the address is refused.
export function readAddress(demos) {
  const name = document.body.dataset.demo ?? params.get("demo");
  const pace = params.get("pace") || "real";
  if (!demos.has(name)) return { error: `unknown demo ${mode13Quoted(name ?? "")}: choose one of ${[...demos.keys()].join(", ")}` };
  if (pace !== "real" && pace !== "virtual") return { error: `${name}: unknown pace ${mode13Quoted(pace)}: choose real or virtual` };
  const environment = ["MODE13_DISPLAY=web"];
  for (const [parameter, setting] of [["seed", "MODE13_SEED"], ["script", "MODE13_SCRIPT"]]) {
    if (params.has(parameter)) environment.push(`${setting}=${params.get(parameter)}`);
  }
  return { name, pace, environment };
}

// Each demo's own page (NAME.html) says what it shows in its HTML already,
// for readers that run no script; the player (play.html?demo=NAME) says it
// once it knows the name.
export function describe(demo, about) {
  document.title = `${demo} - mode13`;
  const set = (selector, value) => document.querySelector(selector)?.setAttribute("content", value);
  set('meta[name="description"]', about);
  set('meta[property="og:title"]', document.title);
  set('meta[property="og:description"]', about);
  set('meta[property="og:image"]', new URL(`pictures/${demo}-preview.png`, location.href).href);
  canvas.setAttribute("aria-label", `${demo}: ${about}`);
}
