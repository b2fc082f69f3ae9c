#!/usr/bin/env bash
# Cross-builds gyracal.dll (with the least-squares refinement), its test programs and the CLI for
# 64-bit Windows with mingw-w64 and runs the test suite through CTest under Wine, with no display.
# Before the suite it makes the Windows ZIP (gyracal-<version>-win64.zip in the build folder), which
# the suite unpacks and runs; with --package-only it stops there (`make package-windows`).
# Usage: scripts/test-windows.sh [--package-only] [build-dir]   (default: build-windows)
set -euo pipefail

cd "$(dirname "$0")/.."
SOURCE_DIR=$PWD
PACKAGE_ONLY=0
if [[ ${1:-} == --package-only ]]; then
  PACKAGE_ONLY=1
  shift
fi
BUILD_DIR=${1:-build-windows}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$SOURCE_DIR/$BUILD_DIR" ;; esac
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

bash scripts/install-deps.sh windows

# Newmat and Ceres Solver are built from Debian's source packages. apt-get source needs a deb-src
# entry for the archive the machine already uses; add one beside its deb entries when there is none.
sources_cached() {
  compgen -G "$BUILD_DIR/_deps/newmat-[0-9]*/newmat.h" >/dev/null &&
    compgen -G "$BUILD_DIR/_deps/ceres-solver-[0-9]*/CMakeLists.txt" >/dev/null
}
has_deb_src() {
  grep -Eqs '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources
}
if ! sources_cached && ! has_deb_src; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "test-windows: apt has no deb-src entry; as root add one for your Debian archive and run apt-get update" >&2
    exit 1
  fi
  source_list=/etc/apt/sources.list.d/debian.sources
  target=/etc/apt/sources.list.d/gyracal-deb-src.sources
  if [[ -f $source_list ]]; then
    sed -E 's/^Types:.*/Types: deb-src/' "$source_list" > "$target"
  else
    # A classic one-line sources.list: the same lines as deb-src.
    grep -Eh '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^([[:space:]]*)deb([[:space:]])/\1deb-src\2/' \
      > /etc/apt/sources.list.d/gyracal-deb-src.list
  fi
  echo "test-windows: added a deb-src entry for the source packages of Newmat and Ceres Solver"
  apt-get update -qq
fi

# The fidelity test compares the DLL with the Linux library: the runner built for Linux too. `make
# test`'s Release build in build/ when there is one (CI makes it first), else a build of only the
# library and the runner in the Windows build's folder.
fidelity_args=()
if [[ $PACKAGE_ONLY -eq 0 ]]; then
  host_build="$SOURCE_DIR/build"
  if ! grep -qs '^CMAKE_BUILD_TYPE:STRING=Release$' "$host_build/CMakeCache.txt" ||
     ! grep -qs '^GYRACAL_BUILD_TESTS:BOOL=ON$' "$host_build/CMakeCache.txt" ||
     grep -qs '^GYRACAL_SANITIZE:BOOL=ON$' "$host_build/CMakeCache.txt" ||
     grep -qs '^CMAKE_TOOLCHAIN_FILE:' "$host_build/CMakeCache.txt"; then
    host_build="$BUILD_DIR/host-fidelity"
    cmake -S "$SOURCE_DIR" -B "$host_build" -DCMAKE_BUILD_TYPE=Release -DGYRACAL_BUILD_TESTS=OFF \
      -DGYRACAL_BUILD_FIDELITY_RUNNER=ON -DGYRACAL_BUILD_TOOLS=OFF -DGYRACAL_BUILD_PYTHON=OFF \
      -DGYRACAL_WITH_REFINEMENT=OFF >/dev/null
  fi
  cmake --build "$host_build" -j "$JOBS" --target gyracal_fidelity_runner
  host_runner="$host_build/tests/windows/fidelity/gyracal_fidelity_runner"
  fidelity_args=(-DGYRACAL_HOST_FIDELITY_RUNNER="$host_runner")
fi

cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$SOURCE_DIR/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DGYRACAL_BUILD_TOOLS=ON -DGYRACAL_WITH_REFINEMENT=ON -DGYRACAL_DEPS_JOBS="$JOBS" \
  "${fidelity_args[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
(cd "$BUILD_DIR" && cpack -G ZIP >/dev/null)
echo "test-windows: $BUILD_DIR/$(cd "$BUILD_DIR" && ls gyracal-*-win64.zip)"
if [[ $PACKAGE_ONLY -eq 1 ]]; then
  exit 0
fi

# Wine: a private prefix in the build tree, no display (the error message box then returns at
# once), no debug chatter, and no offer to install Mono or Gecko. The persistent wineserver and one
# throw-away program first, with their output redirected: otherwise Wine's helper processes, started
# by the first program, keep CTest's output pipe open and every test waits for them.
export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
wineserver -p >/dev/null 2>&1 </dev/null || true  # fails only when one already serves this prefix
wine cmd /c exit >/dev/null 2>&1 </dev/null
# Drives R: and S: with roots of their own in the build tree, for the tests of what lands in the
# root of the current drive (tests/windows/report_places_test.cpp); each test has its letter, so
# that parallel tests do not share a root. The other tests work on C: (the prefix's temporary
# folder), never on Z:, which is the host's / .
for drive in r s; do
  mkdir -p "$BUILD_DIR/test-drives/$drive"
  touch "$BUILD_DIR/test-drives/$drive/gyracal-test-drive"
  ln -sfn "$BUILD_DIR/test-drives/$drive" "$WINEPREFIX/dosdevices/$drive:"
done
export GYRACAL_TEST_DRIVES=1

cd "$BUILD_DIR"
# On a loaded machine Wine now and then fails to start a program at all (the test ends within a few
# milliseconds, without a line of output); a test gets one more try, so that only a failure that
# repeats counts.
ctest --output-on-failure -j "$JOBS" --repeat until-pass:2 ${CTEST_ARGS:-}
