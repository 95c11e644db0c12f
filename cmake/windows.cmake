# The Windows build, cross-compiled with MinGW-w64
# (cmake/toolchain-mingw-x86_64.cmake or -i686.cmake) and included from the
# top CMakeLists.txt in place of its POSIX targets. Everything is linked
# statically: tncsplit.exe needs no DLL beyond those of Windows itself.

list(FILTER core_sources EXCLUDE REGEX "_posix\\.cc$")

# The tests that need a POSIX terminal or POSIX file semantics, left out
# here, each with the reason; their portable cases run from other files.
set(tncsplit_posix_only_tests
  # pseudo-terminals, termios and libvterm
  src/textio/terminal_test.cc
  tests/terminal_run_test.cc
  # the program started by fork and exec (process_support.h), signals sent
  # to it, LD_PRELOAD fault injection; under Wine the program's command
  # line and pipe mode are run end to end by .ci/windows instead
  tests/command_line_test.cc
  tests/fault_injection_test.cc
  tests/process_run_test.cc
  # pipes with threads and POSIX signals (pthread_kill, SIGTERM) into the
  # key wait; the console's Windows side has system_console_win32_test.cc
  src/textio/console_test.cc
  # rlimits (too many open files) and permission bits
  tests/driver_test.cc)

add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

add_library(tncsplit_core STATIC ${core_sources})
# The count of a long source reads pieces of it on several threads.
find_package(Threads REQUIRED)
target_link_libraries(tncsplit_core PUBLIC Threads::Threads)
target_include_directories(tncsplit_core PUBLIC ${PROJECT_SOURCE_DIR}/src)

# The version number, as on Linux (--version).
target_compile_definitions(tncsplit_core PUBLIC TNCSPLIT_VERSION="${tncsplit_VERSION}")
add_executable(tncsplit src/main.cc)
target_link_libraries(tncsplit PRIVATE tncsplit_core shell32)

# GoogleTest from the sources Debian ships (googletest package), built with
# the cross compiler.
set(TNCSPLIT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TNCSPLIT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()
file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*_test.cc
  ${PROJECT_SOURCE_DIR}/tests/*_test.cc)
list(FILTER test_sources EXCLUDE REGEX "_posix_test\\.cc$")
foreach(source IN LISTS tncsplit_posix_only_tests)
  list(REMOVE_ITEM test_sources ${PROJECT_SOURCE_DIR}/${source})
endforeach()
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # Its reference arithmetic is unsigned __int128, which 32-bit GCC lacks.
  list(REMOVE_ITEM test_sources ${PROJECT_SOURCE_DIR}/src/textio/number_text_test.cc)
endif()
add_executable(tncsplit_tests ${test_sources})
target_include_directories(tncsplit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tncsplit_tests PRIVATE tncsplit_core gtest_main)
target_compile_definitions(tncsplit_tests PRIVATE
  TNCSPLIT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_compile_definitions(tncsplit_tests PRIVATE TNCSPLIT_BINARY="$<TARGET_FILE:tncsplit>")
add_dependencies(tncsplit_tests tncsplit)
add_test(NAME tncsplit_tests COMMAND tncsplit_tests)
set_tests_properties(tncsplit_tests PROPERTIES TIMEOUT 600)

# The zip for Windows users: the program, the README, the LICENSE and the
# manual page as plain text, all in one folder.
set(package_dir tncsplit)
install(TARGETS tncsplit RUNTIME DESTINATION ${package_dir})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${package_dir})
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${package_dir} RENAME LICENSE.txt)
endif()
# The manual page with the project's version, as on Linux, then as plain
# text with CR LF line ends for Notepad (groff, when it is there).
configure_file(${PROJECT_SOURCE_DIR}/doc/tncsplit.1.in ${CMAKE_BINARY_DIR}/tncsplit.1 @ONLY)
find_program(TNCSPLIT_GROFF groff)
if(TNCSPLIT_GROFF)
  set(page_text ${CMAKE_BINARY_DIR}/tncsplit.1.txt)
  # Plain ASCII without overstriking.
  add_custom_command(OUTPUT ${page_text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${TNCSPLIT_GROFF} -DPAGE=${CMAKE_BINARY_DIR}/tncsplit.1
            -DTEXT=${page_text} -P ${PROJECT_SOURCE_DIR}/cmake/man_page_text.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/tncsplit.1 ${PROJECT_SOURCE_DIR}/cmake/man_page_text.cmake VERBATIM)
  add_custom_target(man_page_text ALL DEPENDS ${page_text})
  install(FILES ${page_text} DESTINATION ${package_dir} RENAME tncsplit.txt)
else()
  install(FILES ${CMAKE_BINARY_DIR}/tncsplit.1 DESTINATION ${package_dir})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${package_dir}/examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME tncsplit)
# The project's own version; GoogleTest's must not leak into the name.
if(tncsplit_VERSION)
  set(CPACK_PACKAGE_VERSION ${tncsplit_VERSION})
else()
  set(CPACK_PACKAGE_VERSION 0)
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
