#!/usr/bin/env bash
# Applies each mutant below alone to a scratch copy of the tree, builds it and runs the suite without
# the cross-platform golden pin (which catches whatever it pins without saying why). Every mutant
# must make the suite fail; the script says which tests caught it and exits 1 if any survived.
#
#   bash scripts/mutation-check.sh [scratch folder]     (default: a new folder under /tmp)
#
# The scratch copy is the working tree as it is (tracked and untracked files that git does not
# ignore); the worktree's own files are never changed. One Release build, then one rebuild per
# mutant: a few minutes with JOBS=4.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SCRATCH=${1:-$(mktemp -d /tmp/gyracal-mutants.XXXXXX)}
JOBS=${JOBS:-4}
PIN='^CliCrossPlatform\.FixedRunsGiveTheReferenceMatrices$'

# name | file | text as it is | text of the mutant
MUTANTS=(
  "basic translation limit inclusive -> strict|src/basic/basic_grading.cpp|return Deviation(value, radius) <= limit;|return Deviation(value, radius) < limit;"
  "compare's F statistic scaled by 0.9|src/uncertainty/consistency.cpp|FisherSurvival(chi * d2 / (rank * nu), rank, d2)|FisherSurvival(0.9 * chi * d2 / (rank * nu), rank, d2)"
  "compare's Hotelling F test replaced by the chi-square test|src/uncertainty/consistency.cpp|FisherSurvival(chi * d2 / (rank * nu), rank, d2)|ChiSquareSurvival(chi, rank)"
  "Huber tuning constant 10 % up|src/lsq/refinement_constants.h|kHuberTuning = 1.345;|kHuberTuning = 1.4795;"
  "Huber tuning constant 10 % down|src/lsq/refinement_constants.h|kHuberTuning = 1.345;|kHuberTuning = 1.2105;"
  "solver's relative-step stop 10 % up|src/multifile/levenberg_marquardt.h|relative_step_threshold = 0.001;|relative_step_threshold = 0.0011;"
  "solver's relative-step stop 10 % down|src/multifile/levenberg_marquardt.h|relative_step_threshold = 0.001;|relative_step_threshold = 0.0009;"
)

SRC="$SCRATCH/src-tree"
BUILD="$SCRATCH/build"
mkdir -p "$SRC"
(cd "$ROOT" && git ls-files -z --cached --others --exclude-standard |
   tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$SRC"

echo "scratch copy: $SRC"
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DGYRACAL_BUILD_PYTHON=OFF >/dev/null
build() { cmake --build "$BUILD" -j "$JOBS" >"$SCRATCH/build.log" 2>&1; }
suite() { (cd "$BUILD" && ctest -j "$JOBS" -E "$PIN" >"$SCRATCH/ctest.log" 2>&1); }

build || { echo "the unmutated tree does not build (see $SCRATCH/build.log)"; exit 2; }
suite || { echo "the unmutated suite fails (see $SCRATCH/ctest.log)"; exit 2; }
echo "unmutated: builds, suite passes"

survivors=0
for entry in "${MUTANTS[@]}"; do
  IFS='|' read -r name file original mutant <<<"$entry"
  path="$SRC/$file"
  cp "$path" "$SCRATCH/original"
  python3 - "$path" "$original" "$mutant" <<'EOF' || { echo "MISSING  $name: '$original' not found once in $file"; exit 2; }
import sys
path, original, mutant = sys.argv[1:]
text = open(path, encoding="utf-8").read()
if text.count(original) != 1:
    sys.exit(1)
open(path, "w", encoding="utf-8").write(text.replace(original, mutant))
EOF
  if ! build; then
    echo "KILLED   $name (does not build)"
  elif suite; then
    echo "SURVIVED $name"
    survivors=$((survivors + 1))
  else
    caught=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (Failed)$/\1/p' "$SCRATCH/ctest.log" | paste -sd ' ' -)
    echo "KILLED   $name by: $caught"
  fi
  cp "$SCRATCH/original" "$path"
done
build
echo "$((${#MUTANTS[@]} - survivors)) of ${#MUTANTS[@]} mutants killed"
[ "$survivors" -eq 0 ]
