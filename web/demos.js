// The six demos: their names and what each shows, for the gallery and the player.
"use strict";
const MODE13_DEMOS = [
  ["litcube", "A solid cube turning about three axes, lit by a light at the viewer."],
  ["paircube", "A solid cube in three shades of blue: of each pair of opposite faces only the nearer is filled."],
  ["pathsolid", "A lit octahedron over a full-screen picture whose colours flow, travelling along a path."],
  ["gridspin", "A six-by-six grid of 60 lines in a purple ramp, swinging and turning in space."],
  ["starvector", "201 stars flying outwards behind a turning outline that approaches from far away."],
  ["wiresync", "A wireframe cube drawn straight onto the screen in step with the vertical retrace."],
];
