#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time, then prints how many inputs
# each one executed. Exits non-zero when a target found a crash, a leak, a hang or undefined
# behaviour; the input that did it is left in <build dir>/artifacts/.
#
# Usage: tests/fuzz/run.sh [build dir] [target ...]
#   FUZZ_TIME=60     seconds per target
#   FUZZ_FORK=0      worker processes per target (0: one process, in the foreground)
#   FUZZ_CXX=...     the clang++ to use (default: clang++, else clang++-14)
#   FUZZ_REPORT=...  also append the table of executions to this file
# The targets change into a scratch directory at start-up, so everything they are given (the
# program itself, corpus folders, the artifact prefix) is an absolute path.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"
shift || true
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(input_file current_matrix plane_file scan_file basic_run multifile_run)
fi
seconds="${FUZZ_TIME:-60}"
fork="${FUZZ_FORK:-0}"
cxx="${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}"
if [[ -z "$cxx" ]]; then
  echo "fuzz: clang++ not found (scripts/install-deps.sh fuzz)" >&2
  exit 1
fi

cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" >/dev/null

# Longest input per target: the text readers see files of a few kilobytes, the scan reader a few
# records (the target repeats them to reach the record step), the whole runs small data sets.
declare -A max_len=(
  [input_file]=8192 [current_matrix]=1024 [plane_file]=8192
  [scan_file]=40000 [basic_run]=16384 [multifile_run]=16384
)

mkdir -p "$build/artifacts" "$build/logs"
status=0
table="$(printf '%-16s %12s %8s %s' target executions seconds outcome)"
for target in "${targets[@]}"; do
  program="$build/fuzz_$target"
  seeds="$root/tests/fuzz/corpus/$target"
  corpus="$build/corpus/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus"
  # Paths are absolute: the targets work in a scratch directory of their own.
  args=(-max_total_time="$seconds" -max_len="${max_len[$target]:-4096}" -timeout=25
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-")
  dictionary="$root/tests/fuzz/dictionaries/$target.dict"
  if [[ -f "$dictionary" ]]; then args+=(-dict="$dictionary"); fi
  if [[ "$fork" -gt 0 ]]; then args+=(-fork="$fork" -ignore_crashes=0); fi
  start=$(date +%s)
  if "$program" "${args[@]}" "$corpus" "$seeds" >"$log" 2>&1; then
    outcome=clean
  else
    outcome="FAILED (see $log)"
    status=1
  fi
  elapsed=$(( $(date +%s) - start ))
  executions=$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$log" | awk '{s += $2} END {print s + 0}' || true)
  if [[ "$executions" -eq 0 ]]; then
    # Fork mode reports running totals as "#<executions>: ..." lines instead.
    executions=$(grep -Eo '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
  fi
  line="$(printf '%-16s %12s %8s %s' "$target" "${executions:-0}" "$elapsed" "$outcome")"
  echo "$line"
  table+=$'\n'"$line"
done

if [[ -n "${FUZZ_REPORT:-}" ]]; then
  { echo "$(date -u '+%Y-%m-%d %H:%M UTC'), ${seconds} s per target, fork ${fork}:"; echo "$table"; echo; } >>"$FUZZ_REPORT"
fi
exit $status
