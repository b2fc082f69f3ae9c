#!/usr/bin/env bash
# Builds the Debian package from the build tree with CPack and inspects it: control fields,
# declared dependencies, the file list, the shared object's SONAME, and a C host built against the
# unpacked tree; with PYTHON and PYTHON_DIR, the Python package imported from the unpacked tree.
# Usage: debian_package.sh BUILD_DIR SOURCE_DIR C_COMPILER VERSION HAS_CLI [PYTHON PYTHON_DIR]
set -euo pipefail

build_dir=$1 source_dir=$2 c_compiler=$3 version=$4 has_cli=$5
python=${6:-} python_dir=${7:-}
major=${version%%.*}
cpack=${GYRACAL_CPACK:-cpack}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/gyracal-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; fail "cpack"; }
package=$(find "$scratch/out" -maxdepth 1 -name 'gyracal_*.deb' | head -n 1)
[[ -n $package ]] || { cat "$scratch/cpack.log" >&2; fail "no .deb produced"; }
echo "package: $(basename "$package")"

field() { dpkg-deb -f "$package" "$1"; }
[[ $(field Package) == gyracal ]] || fail "package name '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "package version '$(field Version)'"
depends=$(field Depends)
echo "depends: $depends"
dpkg-deb -I "$package" >/dev/null || fail "dpkg-deb -I"

contents=$(dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|')
# /usr/lib, or a multiarch directory below it when the tree was configured for the /usr prefix.
library=$(grep -E "^/usr/lib/([^/]+/)?libgyracal\.so\.$version\$" <<<"$contents" | head -n 1)
[[ -n $library ]] || fail "libgyracal.so.$version not in the package"
libdir=$(dirname "$library")
expected=(
  "$libdir/libgyracal.so.$major" "$libdir/libgyracal.so"
  /usr/include/gyracal/gyracal.h /usr/include/gyracal/gyracal_c.h /usr/include/gyracal/export.h
  /usr/include/gyracal/JVector.h /usr/include/gyracal/JRotation.h /usr/include/gyracal/GyraRotationInterface.h
  "$libdir/cmake/gyracal/gyracalConfig.cmake" "$libdir/cmake/gyracal/gyracalConfigVersion.cmake"
  "$libdir/cmake/gyracal/gyracalTargets.cmake" "$libdir/pkgconfig/gyracal.pc"
)
[[ $has_cli == 1 ]] && expected+=(/usr/bin/gyracal)
[[ -n $python ]] && expected+=("/usr/$python_dir/gyracal/__init__.py" "/usr/$python_dir/gyracal/__init__.pyi")
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$contents" || fail "not in the package: $file"
done
if grep -E '\.a$|/src/' <<<"$contents"; then fail "internal files in the package"; fi

root=$scratch/root
dpkg-deb -x "$package" "$root"
soname=$(readelf -d "$root$library" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')
[[ $soname == "libgyracal.so.$major" ]] || fail "SONAME is '$soname'"

# Every shipped program and library must have its runtime libraries declared.
needed=$(find "$root" -type f \( -name '*.so*' -o -path '*/bin/*' \) -exec readelf -d {} + 2>/dev/null \
  | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
required=(libc6 'libstdc\+\+6')
grep -q '^libnewmat\.so' <<<"$needed" && required+=('libnewmat10[a-z0-9]*')
for dependency in "${required[@]}"; do
  grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" || fail "no dependency on $dependency (needs: $needed)"
done

# The unpacked tree serves a host as it is: the .pc file finds its prefix from its own place.
export PKG_CONFIG_PATH=$root$libdir/pkgconfig
# shellcheck disable=SC2046  # the flags are meant to split
"$c_compiler" -std=c89 -pedantic-errors -DEXPECTED_VERSION="\"$version\"" \
  "$source_dir/tests/consumers/pkg_config/consumer.c" -o "$scratch/consumer" \
  $(pkg-config --cflags --libs gyracal) || fail "consumer build against the unpacked package"
mkdir -p "$scratch/run"
(cd "$scratch/run" && LD_LIBRARY_PATH=$root$libdir "$scratch/consumer") || fail "consumer run"
if [[ $has_cli == 1 ]]; then
  tool_version=$(LD_LIBRARY_PATH=$root$libdir "$root/usr/bin/gyracal" --version) || fail "the packaged tool does not run"
  [[ $tool_version == *"$version"* ]] || fail "the packaged tool reports version '$tool_version'"
fi
if [[ -n $python ]]; then
  grep -Eq "^/usr/$python_dir/gyracal/_gyracal\.cpython-[^/]*\.so\$" <<<"$contents" || fail "the compiled Python module is not in the package"
  [[ $(dpkg-deb -f "$package" Recommends) == *python3-numpy* ]] || fail "the package does not recommend python3-numpy"
  # The unpacked module finds the unpacked library through its RPATH.
  python_version=$(cd "$scratch/run" && PYTHONPATH=$root/usr/$python_dir PYTHONDONTWRITEBYTECODE=1 \
    "$python" -c 'import gyracal; print(gyracal.__version__, gyracal.__file__)') || fail "the packaged Python module does not import"
  [[ $python_version == "$version $root/usr/$python_dir/gyracal/__init__.py" ]] || fail "the packaged Python module: $python_version"
fi
echo "Debian package OK"
