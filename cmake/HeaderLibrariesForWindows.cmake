# The tool's header-only libraries for the Windows cross build: Debian's CLI11, nlohmann JSON and
# {fmt} (in its header-only mode; the package's compiled library is for Linux). Their headers live in
# /usr/include, which must not be on the cross compiler's include path (glibc's headers are there
# too), so each library's own folder is linked into a folder of the build tree that holds nothing
# else, and offered under the target names the packages' CMake files give on Linux.
set(gyracal_host_headers "${PROJECT_BINARY_DIR}/_deps/host-headers")
file(MAKE_DIRECTORY "${gyracal_host_headers}")

# name: the target; folder: the headers' folder in /usr/include; package: the Debian package.
function(gyracal_host_header_library name folder package)
  if(NOT IS_DIRECTORY "/usr/include/${folder}")
    message(FATAL_ERROR "/usr/include/${folder} not found: install Debian's ${package} (scripts/install-deps.sh windows)")
  endif()
  if(NOT EXISTS "${gyracal_host_headers}/${folder}")
    file(CREATE_LINK "/usr/include/${folder}" "${gyracal_host_headers}/${folder}" SYMBOLIC)
  endif()
  if(NOT TARGET ${name})
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${gyracal_host_headers}")
  endif()
endfunction()

gyracal_host_header_library(CLI11::CLI11 CLI libcli11-dev)
gyracal_host_header_library(nlohmann_json::nlohmann_json nlohmann nlohmann-json3-dev)
gyracal_host_header_library(fmt::fmt fmt libfmt-dev)
set_property(TARGET fmt::fmt PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
