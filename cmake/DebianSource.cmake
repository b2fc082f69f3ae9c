# Debian's source packages, for the libraries the Windows cross build compiles itself (Debian ships
# their binaries for Linux only). `apt-get source PACKAGE` unpacks one into the build tree's cache,
# where later configures find it: it is fetched once per build directory. Needs a deb-src entry and
# dpkg-dev (scripts/test-windows.sh sets both up).

# Sets `result_var` to the folder PACKAGE's source unpacks to (`pattern`: a glob of its name within
# `cache_dir`, such as "newmat-*"), fetching it first when no such folder is there.
function(gyracal_debian_source package cache_dir pattern result_var)
  set(unpacked)
  file(GLOB candidates LIST_DIRECTORIES true "${cache_dir}/${pattern}")
  foreach(candidate IN LISTS candidates)
    # Only unpacked source trees (the build copies and install trees beside them hold no debian/).
    if(IS_DIRECTORY "${candidate}/debian")
      list(APPEND unpacked "${candidate}")
    endif()
  endforeach()
  if(NOT unpacked)
    find_program(GYRACAL_APT_GET apt-get)
    if(NOT GYRACAL_APT_GET)
      message(FATAL_ERROR "${package}'s source not found in ${cache_dir}, and there is no apt-get to fetch it")
    endif()
    file(MAKE_DIRECTORY "${cache_dir}")
    message(STATUS "Fetching ${package}'s source package into ${cache_dir}")
    execute_process(COMMAND ${GYRACAL_APT_GET} source -qq ${package}
                    WORKING_DIRECTORY "${cache_dir}"
                    RESULT_VARIABLE fetch_result
                    OUTPUT_QUIET)
    file(GLOB candidates LIST_DIRECTORIES true "${cache_dir}/${pattern}")
    foreach(candidate IN LISTS candidates)
      if(IS_DIRECTORY "${candidate}/debian")
        list(APPEND unpacked "${candidate}")
      endif()
    endforeach()
    if(NOT fetch_result EQUAL 0 OR NOT unpacked)
      message(FATAL_ERROR "apt-get source ${package} failed: it needs a deb-src entry in /etc/apt and "
                          "dpkg-dev (scripts/install-deps.sh windows installs it; scripts/test-windows.sh "
                          "adds the entry)")
    endif()
  endif()
  list(GET unpacked 0 first)
  set(${result_var} "${first}" PARENT_SCOPE)
endfunction()
