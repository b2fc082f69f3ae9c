# The Windows package: `make package-windows` (cpack -G ZIP in the cross build) gives
# gyracal-<version>-win64.zip, one folder holding
#   bin/      gyracal.dll and gyracal.exe (nothing else is needed beside them)
#   lib/      libgyracal.dll.a (mingw-w64 hosts, g++ names) and gyracal.lib (Visual C++ names), the
#             CMake and pkg-config files
#   include/  the public headers
#   README.md and docs/: the front page and the pages it links to (Markdown and the picture),
#   VISUAL-C++.txt (for Visual C++ hosts), licenses/: the texts of what the DLL and the tool carry inside them.
# Install.cmake installs the first three; this file adds the rest and sets CPack up.

install(FILES "${GYRACAL_VISUAL_CPP_IMPORT_LIBRARY}" DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/BENCHMARKS.md" "${PROJECT_SOURCE_DIR}/RELIABILITY.md"
        DESTINATION .)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/" DESTINATION docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# Which header, import library and runtime a Visual C++ host uses.
install(FILES "${PROJECT_SOURCE_DIR}/docs/visual-cpp.txt" DESTINATION . RENAME "VISUAL-C++.txt")

# The licences of the libraries compiled into gyracal.dll and gyracal.exe, as Debian ships them.
set(gyracal_licenses
  "Newmat|${GYRACAL_NEWMAT_SOURCE_DIR}/debian/copyright|gyracal.dll (matrix algebra)"
  "GCC-runtime|/usr/share/doc/gcc-mingw-w64-base/copyright|gyracal.dll and gyracal.exe (libgcc and libstdc++, linked statically)"
  "mingw-w64-runtime|/usr/share/doc/mingw-w64-x86-64-dev/copyright|gyracal.dll and gyracal.exe (start-up code and winpthreads, linked statically)"
  "GNU-C-Library|${gyracal_glibc_source}/debian/copyright|gyracal.dll and gyracal.exe (sin, cos, sincos, tan, acos, asin, atan2, exp, log and pow, linked statically)")
if(GYRACAL_WITH_REFINEMENT)
  list(APPEND gyracal_licenses
    "Ceres-Solver|${gyracal_ceres_source}/LICENSE|gyracal.dll (least-squares refinement)"
    "Eigen|/usr/share/doc/libeigen3-dev/copyright|gyracal.dll (through Ceres Solver)")
endif()
if(TARGET gyracal_cli)
  list(APPEND gyracal_licenses
    "CLI11|/usr/share/doc/libcli11-dev/copyright|gyracal.exe (arguments)"
    "nlohmann-json|/usr/share/doc/nlohmann-json3-dev/copyright|gyracal.exe (--json)"
    "fmt|/usr/share/doc/libfmt-dev/copyright|gyracal.exe (text formatting)")
endif()
set(gyracal_license_index "Third-party components inside gyracal.dll and gyracal.exe\r\n\r\n")
foreach(entry IN LISTS gyracal_licenses)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 where)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "The licence text of ${name} is missing: ${file}")
  endif()
  install(FILES "${file}" DESTINATION licenses RENAME "${name}.txt")
  string(APPEND gyracal_license_index "${name}.txt: ${where}\r\n")
endforeach()
string(APPEND gyracal_license_index
  "\r\nChanges made to them by gyracal's build: Newmat's MatrixInput destructor is declared\r\n"
  "noexcept(false) (newmat.h, newmat5.cpp), so that its exception reaches the library's boundary;\r\n"
  "Ceres Solver's installed ceres/jet.h declares j0, j1 and jn, which mingw-w64's math.h hides in\r\n"
  "strict ISO C++. Newmat and Ceres Solver are built from Debian's source packages, the other\r\n"
  "libraries from Debian's headers and mingw-w64 packages.\r\n")
file(WRITE "${PROJECT_BINARY_DIR}/licenses-README.txt" "${gyracal_license_index}")
install(FILES "${PROJECT_BINARY_DIR}/licenses-README.txt" DESTINATION licenses RENAME README.txt)

set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_FILE_NAME "gyracal-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
