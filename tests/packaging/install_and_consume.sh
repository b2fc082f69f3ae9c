#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks what landed there, then builds and runs
# two host projects against it: one through find_package(gyracal), one through pkg-config.
# With PYTHON and PYTHON_DIR (the interpreter and the package's folder relative to the prefix), the
# installed Python package is imported and run too.
# Usage: install_and_consume.sh BUILD_DIR SOURCE_DIR C_COMPILER CXX_COMPILER VERSION HAS_CLI [PYTHON PYTHON_DIR]
set -euo pipefail

build_dir=$1 source_dir=$2 c_compiler=$3 cxx_compiler=$4 version=$5 has_cli=$6
python=${7:-} python_dir=${8:-}
major=${version%%.*}
cmake=${GYRACAL_CMAKE:-cmake}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/gyracal-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_file() { [[ -e $prefix/$1 ]] || fail "not installed: $1"; }

"$cmake" --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" \
  || { cat "$scratch/install.log" >&2; fail "cmake --install"; }

# GNUInstallDirs picks lib, lib64 or a multiarch directory; find where the library went.
library=$(find "$prefix" -name "libgyracal.so.$version" -type f | head -n 1)
[[ -n $library ]] || fail "libgyracal.so.$version not installed"
libdir=$(dirname "$library")
rel_libdir=${libdir#"$prefix"/}

for file in "$rel_libdir/libgyracal.so" "$rel_libdir/libgyracal.so.$major" \
            include/gyracal/gyracal.h include/gyracal/gyracal_c.h include/gyracal/export.h \
            include/gyracal/gyracal_run_c.h include/gyracal/gyracal.hpp include/gyracal/version.h \
            include/gyracal/JVector.h include/gyracal/JRotation.h include/gyracal/GyraRotationInterface.h \
            "$rel_libdir/cmake/gyracal/gyracalConfig.cmake" \
            "$rel_libdir/cmake/gyracal/gyracalConfigVersion.cmake" \
            "$rel_libdir/cmake/gyracal/gyracalTargets.cmake" \
            "$rel_libdir/pkgconfig/gyracal.pc"; do
  expect_file "$file"
done
if [[ $has_cli == 1 ]]; then
  expect_file bin/gyracal
fi
# The internal archives and the private headers are for the tests only.
unwanted=$(find "$prefix" -name '*.a' -o -path '*/include/*' -name '*.h' ! -path '*/include/gyracal/*')
[[ -z $unwanted ]] || fail "installed but internal: $unwanted"

soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')
[[ $soname == "libgyracal.so.$major" ]] || fail "SONAME is '$soname', expected libgyracal.so.$major"
# Listed once: `nm | grep -q` under pipefail fails whenever grep stops reading before nm has written
# everything (nm then dies of SIGPIPE), which depends on how many symbols there are.
exported=$(nm -D --defined-only "$library")
for symbol in gyracal_calibrate_basic gyracal_calibrate_multi gyracal_result gyracal_progress \
              gyracal_version _Z17fnGyraCalibrationPciPd _Z19fnGyraCalibProgressv; do
  grep -qw "$symbol" <<<"$exported" || fail "not exported: $symbol"
done

# The Python package finds the installed library by itself (its RPATH): no LD_LIBRARY_PATH.
if [[ -n $python ]]; then
  for file in __init__.py __init__.pyi py.typed; do expect_file "$python_dir/gyracal/$file"; done
  compgen -G "$prefix/$python_dir/gyracal/_gyracal*.so" >/dev/null || fail "not installed: the compiled Python module"
  (cd "$scratch" && env -u LD_LIBRARY_PATH PYTHONPATH="$prefix/$python_dir" PYTHONDONTWRITEBYTECODE=1 "$python" -c "
import gyracal, sys
assert gyracal.__version__ == sys.argv[1], gyracal.__version__
data = gyracal.simulate_basic('py-data', samples=200)
run = gyracal.calibrate_basic(data.input_path, out_dir='py-run')
assert run.result_code == gyracal.ResultCode.NEW_MATRIX_OK, run
assert gyracal.__file__.startswith(sys.argv[2]), gyracal.__file__
" "$version" "$prefix") || fail "the installed Python package does not import or run"
fi

# The installed tool finds the library by itself (a run path relative to it), also in a copy of the
# prefix elsewhere: no LD_LIBRARY_PATH.
if [[ $has_cli == 1 ]]; then
  runpath=$(readelf -d "$prefix/bin/gyracal" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\].*/\2/p')
  [[ $runpath == '$ORIGIN/'* ]] || fail "the tool's run path is '$runpath', not relative to it"
  cp -a "$prefix" "$scratch/moved"
  for tool in "$prefix/bin/gyracal" "$scratch/moved/bin/gyracal"; do
    (cd "$scratch" && env -u LD_LIBRARY_PATH "$tool" --version >/dev/null) || fail "$tool does not run without LD_LIBRARY_PATH"
  done
  (cd "$scratch" && env -u LD_LIBRARY_PATH "$scratch/moved/bin/gyracal" simulate basic --out tool-data --samples 200 >/dev/null \
    && env -u LD_LIBRARY_PATH "$scratch/moved/bin/gyracal" basic tool-data/basic_input.txt --out tool-run >/dev/null) \
    || fail "the copied tool does not calibrate"
  rm -rf "$scratch/moved"
fi

export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
run_dir=$scratch/run
mkdir -p "$run_dir"

# 1. CMake: find_package(gyracal) from the prefix alone.
"$cmake" -S "$source_dir/tests/consumers/find_package" -B "$scratch/cmake-consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx_compiler" -DCMAKE_BUILD_TYPE=Release \
  >"$scratch/cmake-consumer.log" 2>&1 || { cat "$scratch/cmake-consumer.log" >&2; fail "find_package consumer: configure"; }
"$cmake" --build "$scratch/cmake-consumer" >>"$scratch/cmake-consumer.log" 2>&1 \
  || { cat "$scratch/cmake-consumer.log" >&2; fail "find_package consumer: build"; }
(cd "$run_dir" && "$scratch/cmake-consumer/consumer") || fail "find_package consumer: run"

# 2. pkg-config, compiled as C89.
export PKG_CONFIG_PATH=$libdir/pkgconfig
pc_version=$(pkg-config --modversion gyracal)
[[ $pc_version == "$version" ]] || fail "pkg-config reports version '$pc_version'"
# shellcheck disable=SC2046  # the flags are meant to split
"$c_compiler" -std=c89 -pedantic-errors -Wall -Wextra -Werror -DEXPECTED_VERSION="\"$version\"" \
  "$source_dir/tests/consumers/pkg_config/consumer.c" -o "$scratch/pkg-config-consumer" \
  $(pkg-config --cflags --libs gyracal) || fail "pkg-config consumer: build"
(cd "$run_dir" && "$scratch/pkg-config-consumer") || fail "pkg-config consumer: run"

if [[ $has_cli == 1 ]]; then
  tool_version=$("$prefix/bin/gyracal" --version) || fail "the installed tool does not run"
  [[ $tool_version == *"$version"* ]] || fail "the installed tool reports version '$tool_version'"

  # 3. The engine example of docs/hosts.md on data the installed tool simulates: both runs accepted, each
  # into its own folder, every grade check printed.
  data=$scratch/data
  "$prefix/bin/gyracal" simulate basic --out "$data/basic" >/dev/null || fail "simulate basic"
  "$prefix/bin/gyracal" simulate multi --out "$data/multi" >/dev/null || fail "simulate multi"
  "$scratch/cmake-consumer/engine_example" "$scratch/runs" "$data/basic/basic_input.txt" "$data/multi/multi_start.txt" \
    "$data/multi/multi_0.scan" "$data/multi/multi_0_plane.txt" "$data/multi/multi_1.scan" "$data/multi/multi_1_plane.txt" \
    "$data/multi/multi_2.scan" "$data/multi/multi_2_plane.txt" >"$scratch/engine_example.out" \
    || { cat "$scratch/engine_example.out" >&2; fail "engine example: run"; }
  grep -q "\[pass\] rotation" "$scratch/engine_example.out" || fail "engine example: no grade checks printed"
  [[ -f $scratch/runs/basic/TrovaInfiledCalibration_Report_Basic.txt ]] || fail "engine example: basic report not in its folder"
  [[ -f $scratch/runs/multi/TrovaInfiledCalibration_Report_Final.txt ]] || fail "engine example: final report not in its folder"

  # 4. The README's C and gyracal.hpp hosts: two calibrations on two threads, one stopped half way.
  for host in c_host cpp_host; do
    "$scratch/cmake-consumer/$host" "$scratch/$host-runs" "$data/basic/basic_input.txt" "$data/multi/multi_start.txt" \
      "$data/multi/multi_0.scan" "$data/multi/multi_0_plane.txt" "$data/multi/multi_1.scan" "$data/multi/multi_1_plane.txt" \
      "$data/multi/multi_2.scan" "$data/multi/multi_2_plane.txt" >"$scratch/$host.out" \
      || { cat "$scratch/$host.out" >&2; fail "$host: run"; }
  done
fi

echo "installed tree and both consumers OK"
