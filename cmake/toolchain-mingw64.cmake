# Cross build for 64-bit Windows with Debian's mingw-w64 compilers.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
# The posix thread model is required: the win32 one has no std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GYRACAL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${GYRACAL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GYRACAL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${GYRACAL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GYRACAL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DLL and every program carry their own copy of libgcc, libstdc++ and winpthread, so nothing
# from the mingw runtime has to be shipped beside them.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test discovery and CTest run the Windows programs through Wine when it is installed.
find_program(GYRACAL_WINE_PROGRAM NAMES wine wine64)
if(GYRACAL_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GYRACAL_WINE_PROGRAM})
endif()
