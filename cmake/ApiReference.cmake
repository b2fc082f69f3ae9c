# `docs`: the C/C++ API reference by Doxygen from include/gyracal/*.h, into build/docs/api/html/.
# Without Doxygen (Debian's doxygen, scripts/install-deps.sh docs) there is no such target.
find_package(Doxygen QUIET)
find_program(GYRACAL_DOCS_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(GYRACAL_DOCS_PYTHON python3)
if(NOT DOXYGEN_FOUND OR NOT GYRACAL_DOCS_PYTHON)
  message(STATUS "Doxygen or python3 not found: no `docs` target (the API reference)")
  return()
endif()
set(GYRACAL_API_DOCS_DIR "${PROJECT_BINARY_DIR}/docs/api")
configure_file("${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in" "${PROJECT_BINARY_DIR}/Doxyfile" @ONLY)
file(GLOB gyracal_public_headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/include/gyracal/*.h")
add_custom_target(docs
  COMMAND ${CMAKE_COMMAND} -E make_directory "${GYRACAL_API_DOCS_DIR}"
  COMMAND ${DOXYGEN_EXECUTABLE} "${PROJECT_BINARY_DIR}/Doxyfile"
  COMMAND ${CMAKE_COMMAND} -E echo "API reference: ${GYRACAL_API_DOCS_DIR}/html/index.html"
  DEPENDS ${gyracal_public_headers} "${PROJECT_SOURCE_DIR}/scripts/doxygen-header-filter.py"
  COMMENT "The API reference (Doxygen, warnings are errors)"
  VERBATIM)
