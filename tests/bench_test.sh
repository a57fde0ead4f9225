#!/usr/bin/env bash
# The benchmark command runs and prints its whole table (with a tiny number of
# frames, so that it cannot rot; the figures themselves are not checked).
set -u
bench=$1
out=$("$bench" --frames 20 --benchmark_min_time=0.01 2>&1) || { echo "$out"; echo "the benchmark failed"; exit 1; }
status=0
source "$(dirname "${BASH_SOURCE[0]}")/../programs/list.sh"
for row in "run on " "floor (memcpy + memset" "${mode13_programs[@]}" \
  FillQuad/large FillQuad/small FillQuad/clipped FillQuad/thin Line/long Line/short rotate+project LoadPcx; do
  grep -qF -- "$row" <<<"$out" || { echo "no row for $row"; status=1; }
done
# Twenty frames are too few for the per-frame figures to mean anything, so
# only their form is checked.
if grep -qiE '\bnan\b|\binf\b' <<<"$out"; then
  echo "a figure is not a number"
  status=1
fi
[ $status -eq 0 ] || echo "$out"
exit $status
