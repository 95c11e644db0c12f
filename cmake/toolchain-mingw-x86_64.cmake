# Cross build for Windows (x86_64) with the MinGW-w64 compilers of Debian
# (g++-mingw-w64-x86-64): cmake -S . -B build-win64 \
#   -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
# The -posix thread model: GoogleTest needs std::mutex, which the win32
# model of GCC 12 lacks; winpthread is linked in statically like the rest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests run under Wine, when it is there.
find_program(TNCSPLIT_WINE NAMES wine wine64)
if(TNCSPLIT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TNCSPLIT_WINE})
endif()
