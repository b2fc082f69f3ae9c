#!/usr/bin/env bash
# Runs the benchmarks of a build made with -DGYRACAL_BUILD_BENCH=ON (make bench does both):
# generates the reference workloads into the cache folder once, runs the micro-benchmarks, runs
# every end-to-end job in its own process and prints the figures against the goals (and the
# least-squares refinement's time beside the calibration's), then the scaling tables.
#
# Usage: bench/run.sh BUILD_DIR
# Environment: GYRACAL_BENCH_CACHE  cache folder (default bench-cache)
#              BENCH_SCALING=0      leave out the scaling tables and their workloads
#              BENCH_MICRO_ARGS     extra arguments for the micro-benchmarks
set -euo pipefail

build_dir=${1:?usage: bench/run.sh BUILD_DIR}
cache=${GYRACAL_BENCH_CACHE:-bench-cache}
scaling=${BENCH_SCALING:-1}
runner="$build_dir/bench/gyracal_bench_run"
micro="$build_dir/bench/gyracal_microbench"
for program in "$runner" "$micro"; do
  [ -x "$program" ] || { echo "bench/run.sh: $program is missing (configure with -DGYRACAL_BUILD_BENCH=ON)" >&2; exit 1; }
done

reference="12 3000 800"
# The same bytes in four times as many files: more files than the cores a run may use.
wide="48 750 800"
# Files, records per file, points per record: one series per dimension, each through the reference
# or a shared point, so that every dimension is varied with the other two held.
scaling_sizes=("3 3000 800" "6 3000 800" "12 3000 800" "12 750 800" "12 1500 800" "12 1500 200" "12 1500 400")

record_bytes=12856
workload_dir() { echo "$cache/multi-${1}x${2}x${3}"; }
workload_bytes() { echo $(( $1 * $2 * record_bytes )); }

# --- disk space: only for workloads not yet in the cache ----------------------------------------
mkdir -p "$cache"
sizes=("$reference" "$wide")
[ "$scaling" = 0 ] || sizes+=("${scaling_sizes[@]}")
needed=0
for size in "${sizes[@]}"; do
  read -r f r p <<<"$size"
  [ -f "$(workload_dir "$f" "$r" "$p")/workload.txt" ] || needed=$(( needed + $(workload_bytes "$f" "$r" "$p") ))
done
df -h "$cache" | sed 's/^/  /'
available=$(( $(df -Pk "$cache" | awk 'NR == 2 { print $4 }') * 1024 ))
if (( needed > 0 )); then
  echo "  workloads to generate: $(( needed / 1000000 )) MB, available: $(( available / 1000000 )) MB"
  # Keep a margin of 1 GB for the rest of the system.
  if (( needed + 1000000000 > available )); then
    echo "bench/run.sh: not enough disk space for the workloads in $cache" >&2
    exit 1
  fi
fi

# --- workloads ----------------------------------------------------------------------------------
echo "Generating missing workloads in $cache ..."
"$runner" prepare-basic "$cache"
declare -A seen
for size in "${sizes[@]}"; do
  [ -n "${seen[$size]:-}" ] && continue
  seen[$size]=1
  # shellcheck disable=SC2086
  "$runner" prepare-multi "$cache" $size
done

# --- machine ------------------------------------------------------------------------------------
echo
echo "== Machine"
echo "  CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), nproc $(nproc)"
echo "  load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- micro-benchmarks ---------------------------------------------------------------------------
echo
echo "== Micro-benchmarks"
# shellcheck disable=SC2086
GYRACAL_BENCH_CACHE="$cache" "$micro" ${BENCH_MICRO_ARGS:-}

# --- end to end ---------------------------------------------------------------------------------
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }
goal() {  # goal TEXT CONDITION-AS-AWK-EXPRESSION
  if awk "BEGIN { exit !($2) }"; then echo "  met:    $1"; else echo "  MISSED: $1"; fi
}

echo
echo "== End to end (each job in its own process; library output to /dev/null)"
basic=$("$runner" basic "$cache" 20)
# shellcheck disable=SC2086
multi=$("$runner" multi "$cache" $reference)
# shellcheck disable=SC2086
profile=$("$runner" multi-profile "$cache" $reference)

echo "Basic, 3000 samples with end points, fnGyraCalibration, files included (20 runs in one process):"
echo "  result $(field "$basic" result); wall first $(field "$basic" wall_first_ms) ms, median $(field "$basic" wall_median_ms) ms, max $(field "$basic" wall_max_ms) ms; CPU median $(field "$basic" cpu_median_ms) ms; peak RSS $(( $(field "$basic" peak_rss_kb) / 1024 )) MB"

scan_mb=$(awk "BEGIN { printf \"%.0f\", $(field "$multi" scan_bytes) / 1e6 }")
read_mb=$(awk "BEGIN { printf \"%.0f\", $(field "$multi" bytes_read) / 1e6 }")
echo "Multi-file, 12 files x 3000 records x 800 points ($scan_mb MB of scan data), fnGyraCalibrationPro:"
echo "  result $(field "$multi" result); wall $(field "$multi" wall_s) s, CPU $(field "$multi" cpu_s) s"
echo "  peak RSS $(( $(field "$multi" peak_rss_kb) / 1024 )) MB (process before the run: $(( $(field "$multi" rss_before_kb) / 1024 )) MB); bytes read $read_mb MB of $scan_mb MB"
echo "Multi-file, the same run through the driver with its diagnostics:"
echo "  model evaluations $(field "$profile" evaluations) in the refinement (iterations $(field "$profile" iterations), accepted $(field "$profile" accepted)), plus $(field "$profile" driver_evaluations) in the selection and evaluation passes"
echo "  samples visited $(field "$profile" visited_samples), used $(field "$profile" used_samples); run $(field "$profile" run_s) s (fastest of 3), intake alone $(field "$profile" intake_s) s"
echo "  one evaluation $(field "$profile" eval_ms) ms = $(field "$profile" eval_ns_per_sample) ns per used sample; floor kernel $(field "$profile" floor_ns_per_sample) ns; ratio $(field "$profile" eval_floor_ratio)"
echo "  whole run less intake, per evaluation: $(field "$profile" run_ns_per_sample_eval) ns per used sample, $(field "$profile" run_floor_ratio) x the floor"
echo "  share of the run in model evaluations (all of them, at the time of one): $(field "$profile" model_share)"
if [ "$(field "$multi" matrix)" != "$(field "$profile" matrix)" ]; then
  echo "  WARNING: the exported run and the driver run gave different matrices"
fi


echo
echo "== Least-squares refinement beside the calibration (each job in its own process; the three steps run in turn, medians)"
refine_basic=$("$runner" refine-basic "$cache")
# shellcheck disable=SC2086
refine_multi=$("$runner" refine-multi "$cache" $reference)
if [ "$(field "$refine_basic" built)" != 1 ]; then
  echo "  refinement not built"
else
  printf '  %-38s %5s | %14s | %10s %7s | %12s %7s\n' workload runs calibration_ms fit_ms share call_ms share
  refine_row() {  # refine_row LABEL FIGURES
    printf '  %-38s %5d | %14.1f | %10.1f %7.2f | %12.1f %7.2f\n' "$1" "$(field "$2" runs)" \
      "$(field "$2" calibration_ms)" "$(field "$2" fit_ms)" "$(field "$2" fit_share)" \
      "$(field "$2" call_ms)" "$(field "$2" call_share)"
  }
  refine_row "basic, 3000 samples with end points" "$refine_basic"
  refine_row "multi-file, 12 x 3000 x 800" "$refine_multi"
  echo "  calibration: the exported function (files included); fit: the refinement alone on the data the"
  echo "  calibration read, from its matrix; call: gyracal_refine_basic / gyracal_refine_multi, which read the"
  echo "  files again; share: time over the calibration's"
  for figures in "$refine_basic" "$refine_multi"; do
    echo "  $(field "$figures" job): $(field "$figures" residuals) residuals, $(field "$figures" iterations) iterations in $(field "$figures" passes) solves"
    if [ "$(field "$figures" fit_status)" != 0 ] || [ "$(field "$figures" call_status)" != 0 ]; then
      echo "  WARNING: $(field "$figures" job): the refinement did not succeed (fit $(field "$figures" fit_status), call $(field "$figures" call_status))"
    fi
    if [ "$(field "$figures" same_matrix)" != 1 ]; then
      echo "  WARNING: $(field "$figures" job): the fit alone and the C call gave different matrices"
    fi
  done
fi

echo
echo "== Goals"
goal "residual-model evaluation within 2x the floor kernel per used sample ($(field "$profile" eval_floor_ratio))" \
  "$(field "$profile" eval_floor_ratio) <= 2"
goal "multi-file peak RSS under 64 MB ($(( $(field "$multi" peak_rss_kb) / 1024 )) MB)" "$(field "$multi" peak_rss_kb) < 65536"
goal "scan data read once ($read_mb MB read of $scan_mb MB)" "$(field "$multi" bytes_read) <= $(field "$multi" scan_bytes)"
goal "multi-file time dominated by model evaluations (share $(field "$profile" model_share))" "$(field "$profile" model_share) > 0.5"
goal "basic run under 100 ms wall (median $(field "$basic" wall_median_ms) ms, max $(field "$basic" wall_max_ms) ms)" \
  "$(field "$basic" wall_max_ms) < 100"

# --- threads on the tool's default seed -----------------------------------------------------------
# The reference workload's seed converges in a few iterations; the tool's default seed with the same
# description takes ten times as many, which is the case the threads are for. Each thread count is
# run three times in turn (median), through the tool, beside reading the bytes the run visits and
# `cat` of every input byte. The run's JSON must show the documented workload, else this fails.
tool="$build_dir/tools/gyracal"
default_dir="$cache/multi-default-seed-12x3000x800"
default_files=12 default_records=3000 default_points=800
default_samples=$(( default_files * ((default_records + 14) / 15) * 32 ))
if [ ! -x "$tool" ]; then
  echo "bench/run.sh: $tool is missing (configure with -DGYRACAL_BUILD_TOOLS=ON)" >&2
  exit 1
fi
if [ ! -f "$default_dir/complete" ]; then
  rm -rf "$default_dir"
  "$tool" simulate multi --out "$default_dir" --seed 1 --files $default_files --records $default_records \
    --points $default_points --plane-points 100 --scan-noise 0.02 --plane-noise 0.01 --pose-noise-mm 0.01 \
    --pose-noise-deg 0.002 --outliers 0.01 >/dev/null
  touch "$default_dir/complete"
fi
timed() {  # timed COMMAND...: prints "wall_s peak_kb" of one run
  /usr/bin/time -f '%e %M' -o "$cache/time.txt" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$cache/time.txt"
}
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
run_threads() {  # run_threads N: "median_wall_s peak_kb", the JSON of the last run in $cache/threads.json
  local walls=() peak=0 w k
  for _ in 1 2 3; do
    read -r w k < <(timed sh -c "exec \"$tool\" multi --list \"$default_dir/multi_pairs.txt\" --start \"$default_dir/multi_start.txt\" --out \"$cache/threads-run\" --no-progress --json --threads $1 > \"$cache/threads.json\"")
    walls+=("$w"); (( k > peak )) && peak=$k
  done
  echo "$(median3 "${walls[@]}") $peak"
}
check_workload() {  # fails loudly unless the run read the documented files and samples
  python3 - "$cache/threads.json" "$default_files" "$default_samples" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))
files = sum(1 for f in run["files"] if f.get("read"))
samples = run["report_data"]["samples"]["total"]
if files != int(sys.argv[2]) or samples != int(sys.argv[3]):
    sys.exit(f"bench/run.sh: the run read {files} files and {samples} samples, not the documented {sys.argv[2]} and {sys.argv[3]}")
PY
}
echo
echo "== Threads: the tool's default seed, $default_files x $default_records x $default_points (median of 3 runs each, through gyracal multi)"
all_bytes=$(cat "$default_dir"/*.scan "$default_dir"/*_plane.txt | wc -c)
visited_bytes=$(( default_files * ((default_records + 14) / 15) * record_bytes ))
cat_walls=() visit_walls=()
for _ in 1 2 3; do
  read -r w _k < <(timed sh -c "cat \"$default_dir\"/*.scan \"$default_dir\"/*_plane.txt > /dev/null")
  cat_walls+=("$w")
  read -r w _k < <(timed python3 -c "
import glob, sys
for name in sorted(glob.glob(sys.argv[1] + '/*.scan')):
    with open(name, 'rb', buffering=0) as f:
        for r in range(0, $default_records, 15):
            f.seek(r * $record_bytes); f.read($record_bytes)" "$default_dir")
  visit_walls+=("$w")
done
cat_s=$(median3 "${cat_walls[@]}")
visit_s=$(median3 "${visit_walls[@]}")
echo "  cat of all $(( all_bytes / 1000000 )) MB: $cat_s s; reading the $(( visited_bytes / 1000000 )) MB the run visits: $visit_s s"
printf '  %8s %8s %8s %10s %10s %8s\n' threads wall_s speedup x_visited x_cat peak_MB
one_s=""
first_json=""
for t in 1 2 4 0; do
  read -r wall peak < <(run_threads $t)
  check_workload || exit 1
  matrix=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['matrix'])" "$cache/threads.json")
  [ -n "$first_json" ] || first_json=$matrix
  [ "$matrix" = "$first_json" ] || { echo "bench/run.sh: threads $t gave a different matrix" >&2; exit 1; }
  [ -n "$one_s" ] || one_s=$wall
  label=$t; [ "$t" = 0 ] && label="all($(nproc))"
  printf '  %8s %8.3f %8.2f %10.1f %10.1f %8.1f\n' "$label" "$wall" "$(awk "BEGIN { print $one_s / $wall }")" \
    "$(awk "BEGIN { print $wall / ($visit_s > 0 ? $visit_s : 0.001) }")" \
    "$(awk "BEGIN { print $wall / ($cat_s > 0 ? $cat_s : 0.001) }")" "$(awk "BEGIN { print $peak / 1024 }")"
  eval "wall_$t=$wall peak_$t=$peak"
done
echo "  (the evaluation's share of a one-thread run: the driver profile above; the matrix is the same for every count)"
goal "default seed, 4 threads within 0.45x one thread's wall ($wall_4 s vs $wall_1 s)" "$wall_4 <= 0.45 * $wall_1"
goal "default seed, all cores within 0.3x one thread's wall ($wall_0 s vs $wall_1 s)" "$wall_0 <= 0.3 * $wall_1"
goal "default seed, all cores within 3x cat of all input bytes ($wall_0 s vs $cat_s s)" "$wall_0 <= 3 * $cat_s"
goal "default seed, peak RSS under 64 MB at any thread count ($(( peak_0 / 1024 )) MB on all cores)" \
  "$peak_1 < 65536 && $peak_2 < 65536 && $peak_4 < 65536 && $peak_0 < 65536"

# --- threads on the 48-file reference workload ---------------------------------------------------
# The driver's profiled run (fastest of its runs) and one model evaluation, both on the given
# threads, the evaluation shared out over the files as the run shares it. Each count's figures must
# show the documented workload (48 files, 32 grid points on each of the 50 grid records of a file)
# and the same matrix, else this fails.
read -r wide_files wide_records wide_points <<<"$wide"
wide_visited=$(( wide_files * ((wide_records + 14) / 15) * ((wide_points + 24) / 25) ))
echo
echo "== Threads: the 48-file reference workload, $wide_files x $wide_records x $wide_points (through the driver, each count in its own process)"
printf '  %8s %8s %8s %10s %6s %8s %8s\n' threads run_s speedup eval_ms evals share peak_MB
wide_one="" wide_matrix=""
for t in 1 2 4 0; do
  # shellcheck disable=SC2086
  read -r w k < <(timed sh -c "exec \"$runner\" multi-profile \"$cache\" $wide $t > \"$cache/wide.txt\"")
  p=$(cat "$cache/wide.txt")
  if [ "$(field "$p" ok)" != 1 ] || [ "$(field "$p" files)" != "$wide_files" ] || \
     [ "$(field "$p" visited_samples)" != "$wide_visited" ]; then
    echo "bench/run.sh: the 48-file run at threads $t read $(field "$p" files) files and $(field "$p" visited_samples) samples (ok $(field "$p" ok)), not the documented $wide_files and $wide_visited" >&2
    exit 1
  fi
  [ -n "$wide_matrix" ] || wide_matrix=$(field "$p" matrix)
  [ "$(field "$p" matrix)" = "$wide_matrix" ] || { echo "bench/run.sh: threads $t gave a different matrix on the 48-file workload" >&2; exit 1; }
  [ -n "$wide_one" ] || wide_one=$(field "$p" run_s)
  label=$t; [ "$t" = 0 ] && label="all($(field "$p" threads))"
  printf '  %8s %8.3f %8.2f %10.3f %6d %8.2f %8.1f\n' "$label" "$(field "$p" run_s)" \
    "$(awk "BEGIN { print $wide_one / $(field "$p" run_s) }")" "$(field "$p" eval_ms)" \
    "$(( $(field "$p" evaluations) + $(field "$p" driver_evaluations) ))" "$(field "$p" model_share)" "$(awk "BEGIN { print $k / 1024 }")"
done
echo "  (share: the run's model evaluations at the time of one, over the run; peak: the whole process, which"
echo "  also holds the profile's own copy of the data)"

# --- scaling ------------------------------------------------------------------------------------
[ "$scaling" = 0 ] && exit 0
echo
echo "== Scaling (one exported run and one profiled run per size, each in its own process)"
printf '  %5s %7s %6s | %8s %8s %8s | %6s %8s %6s | %7s %5s %8s %8s %6s\n' \
  files records points scan_MB read_MB peak_MB used eval_ms evals wall_s share ns/samp floor_ns ratio
for size in "${scaling_sizes[@]}"; do
  # shellcheck disable=SC2086
  m=$("$runner" multi "$cache" $size)
  # shellcheck disable=SC2086
  p=$("$runner" multi-profile "$cache" $size)
  read -r f r pts <<<"$size"
  printf '  %5d %7d %6d | %8d %8d %8.1f | %6d %8.3f %6d | %7.3f %5.2f %8.2f %8.2f %6.2f\n' \
    "$f" "$r" "$pts" $(( $(field "$m" scan_bytes) / 1000000 )) $(( $(field "$m" bytes_read) / 1000000 )) \
    "$(awk "BEGIN { print $(field "$m" peak_rss_kb) / 1024 }")" "$(field "$p" used_samples)" "$(field "$p" eval_ms)" \
    "$(field "$p" evaluations)" "$(field "$m" wall_s)" "$(field "$p" model_share)" \
    "$(field "$p" eval_ns_per_sample)" "$(field "$p" floor_ns_per_sample)" "$(field "$p" eval_floor_ratio)"
done

# How the refinement's share depends on how long the calibration iterates: the reference run stops
# after 43 model evaluations, the others take hundreds.
[ "$(field "$refine_basic" built)" = 1 ] || exit 0
echo
echo "== Refinement beside the calibration, by size (each in its own process; medians of 5 in turn)"
printf '  %5s %7s %6s | %9s %14s | %10s %7s | %12s %7s\n' \
  files records points residuals calibration_ms fit_ms share call_ms share
for size in "${scaling_sizes[@]}"; do
  # shellcheck disable=SC2086
  r=$("$runner" refine-multi "$cache" $size)
  read -r f rec pts <<<"$size"
  printf '  %5d %7d %6d | %9d %14.1f | %10.1f %7.2f | %12.1f %7.2f\n' "$f" "$rec" "$pts" "$(field "$r" residuals)" \
    "$(field "$r" calibration_ms)" "$(field "$r" fit_ms)" "$(field "$r" fit_share)" \
    "$(field "$r" call_ms)" "$(field "$r" call_share)"
done
