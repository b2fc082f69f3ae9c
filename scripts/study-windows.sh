#!/usr/bin/env bash
# Runs the reduced studies of test_lsq on disjoint seed windows (GYRACAL_STUDY_WINDOW = 0 … N−1)
# and prints, per test, on how many windows it passed.
#   bash scripts/study-windows.sh [build folder] [windows]      (defaults: build, 30)
set -euo pipefail
BUILD=${1:-build}
WINDOWS=${2:-30}
JOBS=${JOBS:-4}
FILTER=${FILTER:-'*ReducedStudy*:*ReducedPlanStudy*'}
PROGRAM="$BUILD/tests/test_lsq"
OUT=$(mktemp -d)
run_window() {
  local w=$1
  mkdir -p "$OUT/$w"
  (cd "$OUT/$w" && GYRACAL_STUDY_WINDOW=$w "$PROGRAM" --gtest_filter="$FILTER" >"$OUT/$w.log" 2>&1) || true
}
export -f run_window
export OUT PROGRAM FILTER
PROGRAM=$(cd "$(dirname "$PROGRAM")" && pwd)/$(basename "$PROGRAM")
seq 0 $((WINDOWS - 1)) | xargs -P "$JOBS" -I{} bash -c 'run_window {}'
cat "$OUT"/*.log | sed -n 's/^\[ *\(OK\|FAILED\) *\] \([^ ]*\) (.*/\1 \2/p' |
  awk -v n="$WINDOWS" '{ total[$2]++; if ($1 == "OK") ok[$2]++ }
       END { for (t in total) printf "%2d of %d  %s\n", ok[t], n, t }' | sort -k4
echo "logs: $OUT"
