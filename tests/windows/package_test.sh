#!/usr/bin/env bash
# The Windows ZIP as an engineer uses it: unpacked into a folder whose name holds a space, its
# gyracal.exe runs the demo from there (finding gyracal.dll beside it) and prints the true, the
# calibration and the least-squares columns; the archive holds both import libraries, the headers,
# the documentation (README.md, docs/) and the licence texts.
# Usage: package_test.sh ZIP WINE
set -euo pipefail
zip=$1
wine=$2
[[ -f $zip ]] || { echo "no package at $zip: run cpack -G ZIP in the build folder first (make package-windows)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/Program Files"
(cd "$work/Program Files" && cmake -E tar xf "$zip")
root=$(echo "$work/Program Files"/gyracal-*-win64)
[[ -d $root ]] || { echo "the archive has no gyracal-<version>-win64 folder"; exit 1; }

for file in bin/gyracal.dll bin/gyracal.exe lib/gyracal.lib lib/libgyracal.dll.a include/gyracal/gyracal.h \
            include/gyracal/gyracal_c.h include/gyracal/gyracal_run_c.h include/gyracal/gyracal.hpp \
            include/gyracal/version.h VISUAL-C++.txt README.md docs/user-guide.md docs/windows.md \
            licenses/README.txt licenses/Newmat.txt licenses/Ceres-Solver.txt; do
  [[ -f $root/$file ]] || { echo "missing from the archive: $file"; exit 1; }
done
# Nothing else to ship beside the programs: only the two of them in bin/.
extra=$(ls "$root/bin" | grep -Ev '^gyracal\.(dll|exe)$' || true)
[[ -z $extra ]] || { echo "unexpected files in bin/: $extra"; exit 1; }
# The DLL carries a version resource naming the build's version (file properties, installers).
version=${root##*/gyracal-}
version=${version%-win64}
resource_texts=$(strings -el "$root/bin/gyracal.dll")
grep -qx "$version" <<<"$resource_texts" || { echo "gyracal.dll has no version resource of $version"; exit 1; }

cd "$work"
"$wine" "$root/bin/gyracal.exe" demo --no-plot --out "demo output" > demo.txt 2> demo.err || {
  echo "gyracal.exe demo failed:"; cat demo.txt demo.err; exit 1; }
columns=$(grep -cE '^ +true +calibration +least squares' demo.txt || true)
if [[ $columns -ne 2 ]]; then
  echo "the demo did not show the three columns for both calibrations:"
  cat demo.txt
  exit 1
fi
grep -q 'result 1 TROVA_CALIB_NEW_MATRIX_OK' demo.txt || { echo "the demo's runs were not accepted:"; cat demo.txt; exit 1; }
[[ -f "demo output/basic/gyracal_refinement_report.txt" ]] || { echo "no refinement report in demo output/basic"; exit 1; }
echo "package ok: $(basename "$zip")"
