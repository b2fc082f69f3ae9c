#!/usr/bin/env bash
# `make demo` builds the tool and what it links, not the test suite (which is `make test`'s): its
# build step names the tool's target, and `make test`'s builds everything.
# Usage: demo_target.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

# A dry run prints the recipes without running them (nothing is installed, configured or built).
demo=$(make -s -n -C "$source_dir" demo BUILD_DIR=build-dry-run JOBS=1)
build_line=$(grep -E '^cmake --build ' <<<"$demo") || fail "make demo builds nothing: $demo"
[[ $build_line == *"--target gyracal_cli"* ]] || fail "make demo builds more than the tool: $build_line"
grep -q 'build-dry-run/tools/gyracal demo' <<<"$demo" || fail "make demo does not run the demo: $demo"

test_build=$(make -s -n -C "$source_dir" build BUILD_DIR=build-dry-run JOBS=1 | grep -E '^cmake --build ') \
  || fail "make build builds nothing"
[[ $test_build != *"--target"* ]] || fail "make test does not build everything: $test_build"
echo "make demo builds the tool only; make test builds everything"
