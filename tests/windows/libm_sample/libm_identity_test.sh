#!/usr/bin/env bash
# The maths functions of the Windows build against the host's glibc: libm_sample built for the host
# with HOST_CC and run, and its Windows build run under Wine; their digests must be the same, line
# for line. On a difference, `libm_sample DOMAIN` on both lists that domain's every value.
# Usage: libm_identity_test.sh HOST_CC SOURCE WINDOWS_PROGRAM WINE
set -euo pipefail
host_cc=$1 source=$2 windows_program=$3 wine=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The compiler must not evaluate a call itself: -fno-builtin, as the Windows build is compiled.
"$host_cc" -O2 -fno-builtin -o "$work/libm_sample" "$source" -lm
"$work/libm_sample" > "$work/host.txt"
"$wine" "$windows_program" < /dev/null | tr -d '\r' > "$work/windows.txt"
if ! diff "$work/host.txt" "$work/windows.txt"; then
  echo "libm_identity: the Windows build's results differ from the host's glibc in the domains above" >&2
  exit 1
fi
echo "libm_identity: $(wc -l < "$work/host.txt") digests equal"
