#!/usr/bin/env bash
# The fidelity table through the Linux library and through the DLL under Wine: the runner's listing
# (fidelity_runner.cpp) of each must be the same, line for line with line ends aside. On a
# difference it names the first case and file that differ and shows the lines around it; the cases'
# folders stay in WORK for a look.
# Usage: fidelity_test.sh HOST_RUNNER WINDOWS_RUNNER WINE WORK
set -euo pipefail
host_runner=$1 windows_runner=$2 wine=$3 work=$4
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"

(cd "$work/linux" && "$host_runner" cases > "$work/linux.txt")
# Wine's console output ends lines with CR LF; the runner's own listing does not (files are already
# shown without their line ends).
(cd "$work/windows" && "$wine" "$windows_runner" cases < /dev/null | tr -d '\r' > "$work/windows.txt")

if cmp -s "$work/linux.txt" "$work/windows.txt"; then
  echo "fidelity: $(grep -c '^case ' "$work/linux.txt") cases, $(wc -l < "$work/linux.txt") lines, the same on both"
  exit 0
fi
# The first line that differs, with the case and the file it belongs to.
awk -v other="$work/windows.txt" '
  { if ((getline theirs < other) <= 0) theirs = "<end of the Windows listing>" }
  /^case / { current_case = $0; current_file = "(the outcome and buffers)" }
  /^  (file|input) / { current_file = substr($0, 3) }
  $0 != theirs {
    print "fidelity: the first difference is in " current_case > "/dev/stderr"
    print "  at " current_file ", line " NR " of the listings:" > "/dev/stderr"
    print "  Linux:   " $0 > "/dev/stderr"
    print "  Windows: " theirs > "/dev/stderr"
    found = 1
    exit
  }
  END { if (!found && (getline theirs < other) > 0) print "fidelity: the Windows listing goes on after the Linux one ends: " theirs > "/dev/stderr" }
' "$work/linux.txt"
echo "fidelity: $(diff "$work/linux.txt" "$work/windows.txt" | grep -c '^[<>]') lines differ; the listings are in $work" >&2
exit 1
