// What every part of the player shares: its elements, and what tests and
// the curious can read (globalThis.mode13), as the native settings and
// dumps are.
export const $ = (id) => document.getElementById(id);
export const canvas = $("screen");
export const textScreen = $("text");

export const page = (globalThis.mode13 = {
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

// The one line that says why the demo is not running.
export function fail(message) {
  page.state = "failed";
  page.error = mode13Printable(message);
  const box = $("error");
  box.textContent = page.error;
  box.hidden = false;
}
