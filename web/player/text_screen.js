// The closing lines, as the PC's text screen showed them: its 80 columns,
// each line as it is, in the terminal colour codes' colours.
import { page, textScreen } from "./page.js";

// The text is made as large as lets 80 of its columns fit the page's width.
const columns = 80;
export function fitText() {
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

// The lines come with the terminal's colour codes, in the PC's order of
// colours; they are shown as spans of those colours.
const ansi = [30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97];
const lines = [];
export function print(line) {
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
