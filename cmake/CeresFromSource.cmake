# Ceres Solver for the Windows cross build, from Debian's source package (`apt-get source
# ceres-solver`, see DebianSource.cmake), with Eigen from Debian's libeigen3-dev headers. Built once
# per build directory, at configure time, into _deps/ceres-install; later configures reuse it as
# long as the options below are the same.
#
# Only what the refinement uses: Ceres's own minimal logging instead of glog and gflags, the dense
# solvers on Eigen (no SuiteSparse, CXSparse, LAPACK, CUDA, Eigen's sparse solvers), one thread, and
# no fixed-size Schur specialisations (they serve bundle adjustment and take most of the compile
# time). A static library, linked privately into gyracal.dll: no Ceres symbol is exported from it.
#
# The installed jet.h differs from the package's in one place: its inline Bessel functions call
# j0, j1 and jn, which mingw-w64's <math.h> declares only outside strict ISO C++ (the library is
# compiled as ISO C++17); the copy declares them itself (msvcrt's functions of those names).

set(GYRACAL_CERES_CACHE_DIR "${PROJECT_BINARY_DIR}/_deps" CACHE PATH
    "Where Ceres's source package is unpacked, built and installed")
set(GYRACAL_DEPS_JOBS "" CACHE STRING "Parallel jobs for building Ceres (empty: one per core)")
find_path(GYRACAL_EIGEN3_CMAKE_DIR Eigen3Config.cmake PATHS /usr/share/eigen3/cmake NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT GYRACAL_EIGEN3_CMAKE_DIR)
  message(FATAL_ERROR "Eigen not found: install Debian's libeigen3-dev (scripts/install-deps.sh windows)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)
gyracal_debian_source(ceres-solver "${GYRACAL_CERES_CACHE_DIR}" "ceres-solver-*" gyracal_ceres_source)

set(gyracal_ceres_build "${GYRACAL_CERES_CACHE_DIR}/ceres-build")
set(gyracal_ceres_install "${GYRACAL_CERES_CACHE_DIR}/ceres-install")
set(gyracal_ceres_options
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${gyracal_ceres_install}
  -DEigen3_DIR=${GYRACAL_EIGEN3_CMAKE_DIR}
  -DMINIGLOG=ON -DGFLAGS=OFF -DSUITESPARSE=OFF -DCXSPARSE=OFF -DLAPACK=OFF -DEIGENSPARSE=OFF -DCUDA=OFF
  -DCERES_THREADING_MODEL=NO_THREADS -DSCHUR_SPECIALIZATIONS=OFF
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF -DBUILD_BENCHMARKS=OFF
  -DBUILD_DOCUMENTATION=OFF -DPROVIDE_UNINSTALL_TARGET=OFF -DEXPORT_BUILD_DIR=OFF)
set(gyracal_ceres_bessel_declarations [=[
#if defined(__MINGW32__) && defined(__STRICT_ANSI__)
// Declared by <math.h> only outside strict ISO C++ (patched in by gyracal's build).
extern "C" double __cdecl j0(double);
extern "C" double __cdecl j1(double);
extern "C" double __cdecl jn(int, double);
#endif
]=])
# What the installed copy was built from and with; a different one is built again.
string(JOIN "\n" gyracal_ceres_stamp "${gyracal_ceres_source}" "${CMAKE_CXX_COMPILER}" ${gyracal_ceres_options}
       "${gyracal_ceres_bessel_declarations}")
set(gyracal_ceres_stamp_file "${gyracal_ceres_install}/gyracal-build-stamp.txt")
set(gyracal_ceres_built_stamp "")
if(EXISTS "${gyracal_ceres_stamp_file}")
  file(READ "${gyracal_ceres_stamp_file}" gyracal_ceres_built_stamp)
endif()

if(NOT gyracal_ceres_built_stamp STREQUAL gyracal_ceres_stamp)
  set(jobs "${GYRACAL_DEPS_JOBS}")
  if(NOT jobs)
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(log "${GYRACAL_CERES_CACHE_DIR}/ceres-build.log")
  message(STATUS "Building Ceres Solver for Windows from ${gyracal_ceres_source} (once per build "
                 "directory, a few minutes; log: ${log})")
  # The build tree is kept for an incremental rebuild, unless it was made from other sources.
  if(EXISTS "${gyracal_ceres_build}/CMakeCache.txt")
    file(STRINGS "${gyracal_ceres_build}/CMakeCache.txt" built_from REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
    if(NOT built_from STREQUAL "CMAKE_HOME_DIRECTORY:INTERNAL=${gyracal_ceres_source}")
      file(REMOVE_RECURSE "${gyracal_ceres_build}")
    endif()
  endif()
  file(REMOVE_RECURSE "${gyracal_ceres_install}" "${log}")
  foreach(step IN ITEMS configure build install)
    if(step STREQUAL "configure")
      set(command ${CMAKE_COMMAND} -S "${gyracal_ceres_source}" -B "${gyracal_ceres_build}" ${gyracal_ceres_options})
    elseif(step STREQUAL "build")
      set(command ${CMAKE_COMMAND} --build "${gyracal_ceres_build}" -j ${jobs})
    else()
      set(command ${CMAKE_COMMAND} --install "${gyracal_ceres_build}")
    endif()
    execute_process(COMMAND ${command} RESULT_VARIABLE step_result OUTPUT_VARIABLE step_output
                    ERROR_VARIABLE step_output)
    file(APPEND "${log}" "${step_output}")
    if(NOT step_result EQUAL 0)
      message(FATAL_ERROR "Ceres Solver's ${step} step failed; see ${log}")
    endif()
  endforeach()
  set(jet "${gyracal_ceres_install}/include/ceres/jet.h")
  file(READ "${jet}" jet_text)
  string(REPLACE "inline double BesselJ0(double x) {" "${gyracal_ceres_bessel_declarations}inline double BesselJ0(double x) {"
         jet_patched "${jet_text}")
  if(jet_patched STREQUAL jet_text)
    message(FATAL_ERROR "Ceres's jet.h no longer matches the Bessel function patch")
  endif()
  file(WRITE "${jet}" "${jet_patched}")
  file(WRITE "${gyracal_ceres_stamp_file}" "${gyracal_ceres_stamp}")
endif()

set(Eigen3_DIR "${GYRACAL_EIGEN3_CMAKE_DIR}" CACHE PATH "Eigen's CMake package (Debian's libeigen3-dev)" FORCE)
set(Ceres_DIR "${gyracal_ceres_install}/lib/cmake/Ceres" CACHE PATH "The cross-built Ceres Solver" FORCE)
find_package(Ceres REQUIRED CONFIG)
