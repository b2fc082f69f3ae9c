# GoogleTest for the Windows cross build. Debian's libgtest-dev holds Linux binaries only, but the
# googletest package ships the sources in /usr/src/googletest; they are built here with the target's
# compiler and offered under the names that find_package(GTest) gives on Linux.
set(GYRACAL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS "${GYRACAL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found in ${GYRACAL_GOOGLETEST_SOURCE_DIR}: "
                      "install Debian's googletest package")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory("${GYRACAL_GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL)

foreach(gtest_target gtest gtest_main gmock gmock_main)
  # Their warnings are not ours to fix.
  target_compile_options(${gtest_target} PRIVATE -w)
endforeach()

if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
  add_library(GTest::gmock ALIAS gmock)
  add_library(GTest::gmock_main ALIAS gmock_main)
endif()
