// The six programs, listed once: their names and what each shows, in the
// gallery's order, for the gallery, the player, the build, ./demo and the
// installed menu entries (programs/list.cmake and programs/list.sh read them,
// so each stays one line as here); what the gallery adds to an entry; and
// what the keys, clicks and touches do in each.
"use strict";
const MODE13_DEMOS = [
  ["litcube", "A solid cube turning about three axes, lit by a light at the viewer."],
  ["paircube", "A solid cube in three shades of blue: of each pair of opposite faces only the nearer is filled."],
  ["pathsolid", "A lit octahedron over a full-screen picture whose colours flow, travelling along a path."],
  ["gridspin", "A six-by-six grid of 60 lines in a purple ramp, swinging and turning in space."],
  ["starvector", "201 stars flying outwards behind a turning outline that approaches from far away."],
  ["wiresync", "A wireframe cube drawn straight onto the screen in step with the vertical retrace."],
];
const MODE13_GALLERY_NOTES = {
  wiresync: "It opens on the cube's corners; a key or a tap switches to its lines, as here.",
};
// A press on the picture held this long is Esc held down; a shorter one is a tap.
const MODE13_HOLD_MS = 500;
const MODE13_KEYS = {
  wiresync: `A key, a click or a tap switches lines and corners; Esc held down, or a press held ${MODE13_HOLD_MS / 1000}\u00a0s, ends it.`,
};
const MODE13_ANY_KEY = "Any key, a click or a tap ends it.";
