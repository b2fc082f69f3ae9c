# The Windows build's sin, cos, sincos, tan, acos, asin, atan2, exp, log and pow: glibc's own,
# compiled from Debian's glibc source package (`apt-get source glibc`, see DebianSource.cmake;
# LGPL-2.1-or-later, as the DLL that links it statically says in its licence notes), so that every
# result of the DLL is the Linux build's bit for bit. mingw-w64's functions differ from glibc's in
# the last bit for some per cent of arguments, and the refinement passes make a different stopping
# point of a last-bit difference. The Linux build keeps its system libm: nothing changes there.
#
# glibc's x86-64 libm holds each of these functions in builds for plain SSE2 arithmetic and with
# FMA/AVX2 or FMA4 code generation, chosen by the processor; all three are compiled here with
# glibc's flags, and src/platform/glibc_math/glibc_math.c makes glibc's choice.
# tests/windows/libm_identity_test.sh checks the functions against the host's glibc under Wine.
#
# Defines the static library gyracal_glibc_math (used in the top-level CMakeLists.txt).

set(GYRACAL_GLIBC_CACHE_DIR "${PROJECT_BINARY_DIR}/_deps" CACHE PATH
    "Where glibc's source package is unpacked")
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)
gyracal_debian_source(glibc "${GYRACAL_GLIBC_CACHE_DIR}" "glibc-*" gyracal_glibc_source)
set(gyracal_glibc_dbl64 "${gyracal_glibc_source}/sysdeps/ieee754/dbl-64")
set(gyracal_glibc_compat "${PROJECT_SOURCE_DIR}/src/platform/glibc_math/compat")

# glibc's own flags for libm (Makeconfig, Debian's -O2); warnings of its code are not ours to mend.
set(gyracal_glibc_flags -std=gnu11 -O2 -fstrict-aliasing -fmerge-all-constants -frounding-math -fno-math-errno
    -w -Werror=implicit-function-declaration)

# The tables and helpers every build shares.
add_library(gyracal_glibc_math_common OBJECT
  "${gyracal_glibc_dbl64}/branred.c" "${gyracal_glibc_dbl64}/sincostab.c" "${gyracal_glibc_dbl64}/e_exp_data.c"
  "${gyracal_glibc_dbl64}/e_log_data.c" "${gyracal_glibc_dbl64}/e_pow_log_data.c" "${gyracal_glibc_dbl64}/math_err.c")
set(gyracal_glibc_objects $<TARGET_OBJECTS:gyracal_glibc_math_common>)
set(gyracal_glibc_targets gyracal_glibc_math_common)

# Each function's file, and the names glibc gives its entry points (suffixed with the build).
set(gyracal_glibc_functions
  "s_sin.c:__sin,__cos" "s_sincos.c:__sincos" "s_tan.c:__tan" "e_asin.c:__ieee754_acos,__ieee754_asin"
  "e_atan2.c:__ieee754_atan2" "e_exp.c:__exp" "e_log.c:__log" "e_pow.c:__pow")
foreach(build IN ITEMS sse2 fma fma4)
  set(target gyracal_glibc_math_${build})
  add_library(${target} OBJECT)
  foreach(entry IN LISTS gyracal_glibc_functions)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 file)
    list(GET entry 1 names)
    string(REPLACE "," ";" names "${names}")
    set(definitions)
    foreach(name IN LISTS names)
      list(APPEND definitions "${name}=${name}_${build}")
    endforeach()
    # One object per function file, each with its renames: the files share static names.
    set(source "${PROJECT_BINARY_DIR}/glibc_math/${build}/${file}")
    file(GENERATE OUTPUT "${source}" CONTENT "#include \"${gyracal_glibc_dbl64}/${file}\"\n")
    target_sources(${target} PRIVATE "${source}")
    set_source_files_properties("${source}" PROPERTIES COMPILE_DEFINITIONS "${definitions}")
  endforeach()
  if(build STREQUAL "fma")
    target_compile_options(${target} PRIVATE -mfma -mavx2)
  elseif(build STREQUAL "fma4")
    target_compile_options(${target} PRIVATE -mfma4)
  endif()
  list(APPEND gyracal_glibc_objects $<TARGET_OBJECTS:${target}>)
  list(APPEND gyracal_glibc_targets ${target})
endforeach()

foreach(target IN LISTS gyracal_glibc_targets)
  target_include_directories(${target} BEFORE PRIVATE "${gyracal_glibc_compat}" "${gyracal_glibc_dbl64}")
  target_compile_options(${target} PRIVATE ${gyracal_glibc_flags})
endforeach()

add_library(gyracal_glibc_math STATIC "${PROJECT_SOURCE_DIR}/src/platform/glibc_math/glibc_math.c"
            ${gyracal_glibc_objects})
target_compile_options(gyracal_glibc_math PRIVATE -std=gnu11 -O2)
