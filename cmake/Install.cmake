# What `cmake --install` puts where: the shared library, the public headers, the command-line tool,
# a CMake package (target gyracal::gyracal) and a pkg-config file, all in GNU install directories.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(GYRACAL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/gyracal"
    CACHE STRING "Where the CMake package files go, relative to the install prefix")

# Newmat is linked privately into the shared object, so the exported target carries no trace of
# it: consumers need neither its headers nor its CMake target, only its runtime library.
install(TARGETS gyracal EXPORT gyracalTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/gyracal"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
install(FILES "${GYRACAL_GENERATED_INCLUDE_DIR}/gyracal/version.h" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/gyracal)

if(TARGET gyracal_cli)
  # The tool finds libgyracal relative to itself, so an install into any prefix (or a copy of one)
  # runs without LD_LIBRARY_PATH.
  file(RELATIVE_PATH gyracal_bindir_to_libdir "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(gyracal_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${gyracal_bindir_to_libdir}")
  install(TARGETS gyracal_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT gyracalTargets
  NAMESPACE gyracal::
  FILE gyracalTargets.cmake
  DESTINATION ${GYRACAL_INSTALL_CMAKEDIR})
configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/gyracalConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/gyracalConfig.cmake"
  INSTALL_DESTINATION ${GYRACAL_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/gyracalConfigVersion.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/gyracalConfig.cmake"
  "${PROJECT_BINARY_DIR}/gyracalConfigVersion.cmake"
  DESTINATION ${GYRACAL_INSTALL_CMAKEDIR})

# The .pc file finds its prefix from its own location, so one file serves every prefix the tree is
# installed to (`cmake --install --prefix`, the Debian package, a copied tree).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(GYRACAL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(GYRACAL_PC_LIBDIR_VALUE "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(GYRACAL_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  set(GYRACAL_PC_LIBDIR_VALUE "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(GYRACAL_PC_INCLUDEDIR_VALUE "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(GYRACAL_PC_INCLUDEDIR_VALUE "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file("${PROJECT_SOURCE_DIR}/cmake/gyracal.pc.in" "${PROJECT_BINARY_DIR}/gyracal.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/gyracal.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
