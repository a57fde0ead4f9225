// How the server and the page write a text they did not choose (a folder's
// name, a setting, a program's message) so that it stays one line and cannot
// drive a terminal or reorder what follows it, as the programs write them:
// C0 controls and DEL as \n, \t, \r or \xNN, C1 controls and the
// bidirectional controls as \uNNNN, and a lone surrogate, which no UTF-8
// holds, as the bytes it would have there, each \xNN. A classic script for
// the page, and a CommonJS module for node.
"use strict";

const MODE13_NAMED = { "\n": "\\n", "\t": "\\t", "\r": "\\r" };
// C0, DEL, C1; the marks and embeddings, overrides and isolates of the
// bidirectional algorithm; a surrogate, which only a broken text holds alone.
const MODE13_UNPRINTABLE = /[\x00-\x1f\x7f-\x9f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

function mode13Printable(text) {
  return String(text).replace(MODE13_UNPRINTABLE, (c) => {
    if (MODE13_NAMED[c]) return MODE13_NAMED[c];
    const u = c.charCodeAt(0);
    if (u < 0x80) return `\\x${u.toString(16).padStart(2, "0")}`;
    if (u < 0xd800 || u > 0xdfff) return `\\u${u.toString(16).padStart(4, "0")}`;
    // UTF-8's bytes, as a surrogate would have them were it a character.
    return [0xe0 | (u >> 12), 0x80 | ((u >> 6) & 63), 0x80 | (u & 63)].map((b) => `\\x${b.toString(16)}`).join("");
  });
}

// The same in single quotes, as the programs quote a name or a setting.
function mode13Quoted(text) {
  return `'${mode13Printable(text)}'`;
}

if (typeof module === "object") module.exports = { printable: mode13Printable, quoted: mode13Quoted };
