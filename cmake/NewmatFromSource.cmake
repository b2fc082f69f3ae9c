# Newmat for targets that Debian ships no binary package for (the Windows cross build): Debian's own
# source package, unpacked by `apt-get source newmat` into GYRACAL_NEWMAT_SOURCE_DIR (fetched here when
# missing: DebianSource.cmake) and built as a static library with the target's
# compiler, from the same sources and with the same optimisation as the Linux package.
#
# The build copy differs from the package in one place: MatrixInput's destructor is what reports a
# short `<<` list, by throwing. Since C++11 a destructor is noexcept unless declared otherwise, so the
# throw would terminate the host; the copy declares it noexcept(false) so the exception reaches the
# library's boundary like any other Newmat exception.

set(GYRACAL_NEWMAT_CACHE_DIR "${PROJECT_BINARY_DIR}/_deps" CACHE PATH
    "Where the Newmat source package is unpacked")
set(GYRACAL_NEWMAT_SOURCE_DIR "" CACHE PATH
    "Unpacked Newmat source package (empty: fetched with apt-get source into GYRACAL_NEWMAT_CACHE_DIR)")

include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)
if(NOT GYRACAL_NEWMAT_SOURCE_DIR)
  gyracal_debian_source(newmat "${GYRACAL_NEWMAT_CACHE_DIR}" "newmat-*" newmat_first)
  set(GYRACAL_NEWMAT_SOURCE_DIR "${newmat_first}" CACHE PATH
      "Unpacked Newmat source package (empty: fetched with apt-get source into GYRACAL_NEWMAT_CACHE_DIR)" FORCE)
endif()
if(NOT EXISTS "${GYRACAL_NEWMAT_SOURCE_DIR}/newmat.h" OR NOT EXISTS "${GYRACAL_NEWMAT_SOURCE_DIR}/newmat5.cpp")
  message(FATAL_ERROR "${GYRACAL_NEWMAT_SOURCE_DIR} does not hold Newmat's sources")
endif()

# The library's own list of sources (the package's Makefile.am), without its example programs.
set(newmat_library_sources
  newmat1.cpp newmat2.cpp newmat3.cpp newmat4.cpp newmat5.cpp newmat6.cpp newmat7.cpp newmat8.cpp
  newmatex.cpp bandmat.cpp submat.cpp myexcept.cpp cholesky.cpp evalue.cpp fft.cpp hholder.cpp
  jacobi.cpp newfft.cpp sort.cpp svd.cpp newmatrm.cpp newmat9.cpp)
set(newmat_headers
  include.h boolean.h controlw.h myexcept.h newmat.h newmatnl.h newmatrm.h solution.h newmatap.h
  newmatio.h newmatrc.h precisio.h)

# Headers go to <build copy>/include/newmat so that code includes them as <newmat/newmat.h>.
set(newmat_copy "${GYRACAL_NEWMAT_CACHE_DIR}/newmat-build")
set(newmat_header_dir "${newmat_copy}/include/newmat")
file(MAKE_DIRECTORY "${newmat_header_dir}" "${newmat_copy}/src")

function(gyracal_newmat_copy source destination)
  file(READ "${GYRACAL_NEWMAT_SOURCE_DIR}/${source}" text)
  if(source STREQUAL "newmat.h")
    string(REPLACE "   ~MatrixInput();" "   ~MatrixInput() noexcept(false);" patched "${text}")
  elseif(source STREQUAL "newmat5.cpp")
    string(REPLACE "MatrixInput::~MatrixInput()\n" "MatrixInput::~MatrixInput() noexcept(false)\n" patched "${text}")
  else()
    set(patched "${text}")
  endif()
  if((source STREQUAL "newmat.h" OR source STREQUAL "newmat5.cpp") AND patched STREQUAL text)
    message(FATAL_ERROR "Newmat's ${source} no longer matches the MatrixInput destructor patch")
  endif()
  # Rewritten only when changed, so a re-configure does not rebuild Newmat.
  file(CONFIGURE OUTPUT "${destination}" CONTENT "${patched}" @ONLY)
endfunction()

foreach(header IN LISTS newmat_headers)
  gyracal_newmat_copy(${header} "${newmat_header_dir}/${header}")
endforeach()
# The package's sources include the config.h that its configure script writes; nothing in them
# tests its macros.
file(CONFIGURE OUTPUT "${newmat_header_dir}/config.h"
     CONTENT "/* Newmat built from source by gyracal's build; no configure-time settings. */\n")
set(newmat_copied_sources)
foreach(source IN LISTS newmat_library_sources)
  gyracal_newmat_copy(${source} "${newmat_copy}/src/${source}")
  list(APPEND newmat_copied_sources "${newmat_copy}/src/${source}")
endforeach()

add_library(gyracal_newmat STATIC ${newmat_copied_sources})
target_include_directories(gyracal_newmat PRIVATE "${newmat_header_dir}")
target_include_directories(gyracal_newmat SYSTEM INTERFACE "${newmat_copy}/include")
# Debian builds the package at -O2 in the GNU C++ dialect; C++11 is the oldest dialect that accepts
# the noexcept(false) above. Newmat's own warnings are not ours to fix.
target_compile_options(gyracal_newmat PRIVATE -O2 -w)
set_target_properties(gyracal_newmat PROPERTIES CXX_STANDARD 11 CXX_EXTENSIONS ON)
add_library(newmat::newmat ALIAS gyracal_newmat)
