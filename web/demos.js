// The six demos: their names, what each shows, and what the keys and touches
// do in it, for the gallery and the player.
"use strict";
// A press on the picture held this long is Esc held down; a shorter one is a tap.
const MODE13_HOLD_MS = 500;
const MODE13_ENDS = "Any key, a click or a tap ends it.";
const MODE13_DEMOS = [
  ["litcube", "A solid cube turning about three axes, lit by a light at the viewer.", MODE13_ENDS],
  ["paircube", "A solid cube in three shades of blue: of each pair of opposite faces only the nearer is filled.", MODE13_ENDS],
  ["pathsolid", "A lit octahedron over a full-screen picture whose colours flow, travelling along a path.", MODE13_ENDS],
  ["gridspin", "A six-by-six grid of 60 lines in a purple ramp, swinging and turning in space.", MODE13_ENDS],
  ["starvector", "201 stars flying outwards behind a turning outline that approaches from far away.", MODE13_ENDS],
  ["wiresync", "A wireframe cube drawn straight onto the screen in step with the vertical retrace.",
    `A key, a click or a tap switches lines and corners; Esc held down, or a press held ${MODE13_HOLD_MS / 1000}\u00a0s, ends it.`],
];
