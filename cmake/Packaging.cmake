# CPack installs the build tree through its preinstall target. Without this it would first rebuild
# whatever is out of date, in the middle of a test run whose programs are executing.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# `make package` / `cpack -G DEB`: one Debian package with the shared library, the headers, the
# CMake and pkg-config files, the command-line tool and the Python package, installed under /usr.
set(CPACK_PACKAGE_NAME "gyracal")
set(CPACK_PACKAGE_VENDOR "gyracal developers")
set(CPACK_PACKAGE_CONTACT "gyracal developers <gyracal@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Calibration library for a scanning accessory mounted on a laser tracker")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_STRIP_FILES ON)

# The Windows cross build makes a ZIP instead (WindowsPackage.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
# The summary above is the synopsis; these lines are the long description.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Computes the rigid transform that carries the accessory's measurements into the tracker's frame\n"
  "(basic and multi-file calibrations). Contains the shared library with its C++ and plain C\n"
  "interfaces, the public headers, CMake and pkg-config files, and the gyracal command-line tool.")
if(GYRACAL_BUILD_PYTHON)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "\nAlso the gyracal Python package for python3: both calibrations with numpy arrays.")
endif()
# dpkg-shlibdeps reads the ELF dependencies of the library and the tool, so the runtime packages
# (Newmat's among them) are declared exactly as linked. Without it, name them from the Newmat
# library found at configure time.
find_program(GYRACAL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(GYRACAL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(gyracal_runtime_depends "libc6, libstdc++6, libgcc-s1")
  find_program(GYRACAL_DPKG dpkg)
  get_filename_component(newmat_runtime_file "${NEWMAT_LIBRARY}" REALPATH)
  if(GYRACAL_DPKG)
    execute_process(COMMAND ${GYRACAL_DPKG} -S "${newmat_runtime_file}"
      OUTPUT_VARIABLE newmat_owner ERROR_QUIET RESULT_VARIABLE newmat_owner_status)
    if(newmat_owner_status EQUAL 0 AND newmat_owner MATCHES "^([^:, ]+)")
      string(APPEND gyracal_runtime_depends ", ${CMAKE_MATCH_1}")
    endif()
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${gyracal_runtime_depends}")
endif()

# The Python module needs its interpreter's minor version and numpy; the library's other users need
# neither, so the package recommends them instead of depending on them.
if(GYRACAL_BUILD_PYTHON)
  math(EXPR gyracal_python_next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${gyracal_python_next_minor}), python3-numpy")
endif()

include(CPack)
