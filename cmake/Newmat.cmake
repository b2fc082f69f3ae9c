# Windows cross builds compile Newmat from Debian's source package; see NewmatFromSource.cmake.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/NewmatFromSource.cmake)
  return()
endif()

# Debian's libnewmat10-dev ships neither a CMake package nor a pkg-config file.
find_path(NEWMAT_INCLUDE_DIR newmat/newmat.h)
find_library(NEWMAT_LIBRARY NAMES newmat)
if(NOT NEWMAT_INCLUDE_DIR OR NOT NEWMAT_LIBRARY)
  message(FATAL_ERROR "Newmat not found: install Debian's libnewmat10-dev (apt-get install libnewmat10-dev)")
endif()
if(NOT TARGET newmat::newmat)
  add_library(newmat::newmat UNKNOWN IMPORTED)
  set_target_properties(newmat::newmat PROPERTIES
    IMPORTED_LOCATION "${NEWMAT_LIBRARY}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${NEWMAT_INCLUDE_DIR}"
    INTERFACE_INCLUDE_DIRECTORIES "${NEWMAT_INCLUDE_DIR}")
endif()
