#!/usr/bin/env bash
# The example hosts of the per-run C interface and of gyracal.hpp, on data the tool simulates: each
# runs a basic and a multi-file calibration on two threads and stops the multi-file one half way.
# With EMULATOR (wine), the Windows programs run through it.
# Usage: run_hosts.sh TOOL C_HOST CPP_HOST [EMULATOR]
set -euo pipefail
tool=$1 c_host=$2 cpp_host=$3 emulator=${4:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/gyracal-hosts.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
run() { if [[ -n $emulator ]]; then "$emulator" "$@"; else "$@"; fi; }

run "$tool" simulate basic --out basic-data >/dev/null
run "$tool" simulate multi --out multi-data >/dev/null
pairs=()
for i in 0 1 2; do pairs+=("multi-data/multi_$i.scan" "multi-data/multi_${i}_plane.txt"); done
for host in "$c_host" "$cpp_host"; do
  name=$(basename "$host")
  run "$host" "out-$name" basic-data/basic_input.txt multi-data/multi_start.txt "${pairs[@]}" | tr -d '\r' >"$name.log" \
    || { cat "$name.log"; echo "FAIL: $name" >&2; exit 1; }
  # The basic run wrote its files into its own folder; the stopped multi-file run wrote no report.
  [[ -f out-$name/basic/TrovaInfiledCalibration_Report_Basic.txt ]] || { echo "FAIL: $name: no basic report" >&2; exit 1; }
  [[ ! -e out-$name/multi/TrovaInfiledCalibration_Report_Final.txt ]] || { echo "FAIL: $name: the stopped run wrote its report" >&2; exit 1; }
done
echo "both hosts OK"
