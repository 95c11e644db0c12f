# Cross build for Windows (i686) with the MinGW-w64 compilers of Debian
# (g++-mingw-w64-i686): cmake -S . -B build-win32 \
#   -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
# The -posix thread model: GoogleTest needs std::mutex, which the win32
# model of GCC 12 lacks; winpthread is linked in statically like the rest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No emulator: a 64-bit Wine runs 32-bit programs only with the i386 Wine
# beside it (wine32:i386), which a plain Debian machine does not have.
