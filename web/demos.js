// The six demos: their names and what each shows, for the gallery and the
// player (and, one a line as here, for the installed menu entries), and what
// the keys, clicks and touches do in each.
"use strict";
const MODE13_DEMOS = [
  ["litcube", "A solid cube turning about three axes, lit by a light at the viewer."],
  ["paircube", "A solid cube in three shades of blue: of each pair of opposite faces only the nearer is filled."],
  ["pathsolid", "A lit octahedron over a full-screen picture whose colours flow, travelling along a path."],
  ["gridspin", "A six-by-six grid of 60 lines in a purple ramp, swinging and turning in space."],
  ["starvector", "201 stars flying outwards behind a turning outline that approaches from far away."],
  ["wiresync", "A wireframe cube drawn straight onto the screen in step with the vertical retrace."],
];
// A press on the picture held this long is Esc held down; a shorter one is a tap.
const MODE13_HOLD_MS = 500;
const MODE13_KEYS = {
  wiresync: `A key, a click or a tap switches lines and corners; Esc held down, or a press held ${MODE13_HOLD_MS / 1000}\u00a0s, ends it.`,
};
const MODE13_ANY_KEY = "Any key, a click or a tap ends it.";
