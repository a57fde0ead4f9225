// Of two opposite faces, the one to fill: the nearer, the one whose corners'
// depths add up to less, unless the sums are within 1.0 of each other (both
// faces then almost edge-on) and neither is filled.
#pragma once

// Returns face k, face k + 3, or 0 for neither.
inline int NearerFace(int k, double depthK, double depthOpposite) {
  double difference = depthK - depthOpposite;
  if (difference < 0) difference = -difference;
  if (difference <= 1.0) return 0;
  return depthOpposite > depthK ? k : k + 3;
}
