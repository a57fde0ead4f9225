// Why a start failed. The module's files are noted as it asks for them, so
// that a start that fails can name the one that did. The server is asked
// again for each: a file that is there may still be damaged, and then what
// the module said is told.
import { fail, page } from "./page.js";

const located = [];
let failing = false;

// Called by the module for each file it loads.
export function locate(file) {
  located.push(file);
  return file;
}

// Why a file cannot be had, or null if it can: a server's answer, or no
// answer at all, which is being offline (or the site's server being down).
export async function unloadable(file) {
  try {
    const response = await fetch(file, { method: "HEAD", cache: "no-store" });
    return response.ok ? null : `HTTP ${response.status}${response.statusText ? ` ${response.statusText}` : ""}`;
  } catch {
    return navigator.onLine ? "no answer from the site: it is offline, or its server is down" : "the browser is offline";
  }
}

export async function notStarted(name, reason) {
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

// What goes wrong while the module loads: its own abort, or an error thrown
// where it fetches its data.
export function setUpLoadErrors(name) {
  addEventListener("error", (event) => notStarted(name, event.error ?? event.message));
  addEventListener("unhandledrejection", (event) => notStarted(name, event.reason));
}
