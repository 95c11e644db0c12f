# The program installed on Linux and other POSIX systems, and a quick local
# Debian package made from it: `cpack -G DEB` in the build folder. A cross
# build (cmake/toolchain-*.cmake) makes the package of its own CPU. The
# package for Debian itself is the source package of debian/.

# The hardening flags Debian builds its packages with: the stack protector
# for every function with an array, the checked string and memory
# functions, the relocations read-only and bound before the program runs,
# a position-independent program. The packages are built with them
# (.ci/package-check); the test and benchmark builds keep the plain flags,
# since the fault-injection library takes the place of the very C library
# calls that the checked ones would bypass.
option(TNCSPLIT_HARDENING "Build the program with the hardening flags of Debian packages" OFF)
if(TNCSPLIT_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set_property(TARGET tncsplit_core tncsplit PROPERTY POSITION_INDEPENDENT_CODE TRUE)
  # _FORTIFY_SOURCE needs the optimiser: every build type but Debug has it.
  target_compile_options(tncsplit_core PUBLIC -fstack-protector-strong -Wformat -Werror=format-security)
  target_compile_definitions(tncsplit_core PUBLIC _FORTIFY_SOURCE=2)
  target_link_options(tncsplit PRIVATE -Wl,-z,relro -Wl,-z,now)
endif()

# A quick package of another CPU (cpack -G DEB of a cross build) cannot
# have its C++ runtime's dependencies read off the binary: the cross
# compiler's runtime belongs to Debian's cross packages (libstdc++6 with
# no version, libgcc-s1-i386-cross). Such a package links it in instead;
# the source package, and every other build, take the shared one.
option(TNCSPLIT_STATIC_CXX "Link the C++ runtime into the program (quick packages of a cross build)" OFF)
if(TNCSPLIT_STATIC_CXX)
  target_link_options(tncsplit PRIVATE -static-libstdc++ -static-libgcc)
endif()

# The manual page with the project's version, compressed as Debian keeps
# its own: gzip -9n, without name or time stamp, so that the same sources
# make the same files.
find_program(TNCSPLIT_GZIP gzip REQUIRED)
function(gzip_file file)
  execute_process(COMMAND ${TNCSPLIT_GZIP} -9nkf ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/doc/tncsplit.1.in ${PROJECT_BINARY_DIR}/tncsplit.1 @ONLY)
gzip_file(${PROJECT_BINARY_DIR}/tncsplit.1)
configure_file(${PROJECT_SOURCE_DIR}/doc/tncsplit.ru.1.in ${PROJECT_BINARY_DIR}/tncsplit.ru.1 @ONLY)
gzip_file(${PROJECT_BINARY_DIR}/tncsplit.ru.1)

# The upstream install (cmake --install, /usr/local unless told): the
# program, its manual page (and the short Russian one), the user's guide (README.md), the licence, the
# sample programs and the bash completion, where bash-completion looks for
# a command's own.
install(TARGETS tncsplit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripped as Debian strips its own packages (dh_strip): without the
# .comment and .note sections, which hold only the tools' names.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tncsplit\")
  endif()")
install(FILES ${PROJECT_BINARY_DIR}/tncsplit.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/tncsplit.ru.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1
  RENAME tncsplit.1.gz)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tncsplit.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tncsplit)
# A Debian package has the licence in its copyright file instead.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)

# The Debian package's own files, never installed by cmake --install: the
# changelog and the copyright of debian/, and lintian's overrides. The
# source package (debian/, dpkg-buildpackage) installs them with
# debhelper; the quick local packages of cpack below take them from this
# component.
if(EXISTS ${PROJECT_SOURCE_DIR}/debian/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/changelog.Debian COPYONLY)
  gzip_file(${PROJECT_BINARY_DIR}/changelog.Debian)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz ${PROJECT_SOURCE_DIR}/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/tncsplit.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tncsplit
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# The quick local package, `cpack -G DEB`, of this build's CPU (a cross
# build's too, which dpkg-buildpackage would need the target's build
# dependencies for): the upstream install and the Debian component, not
# the licence. Its architecture is Debian's name for the compiler's target
# (dpkg-architecture, from dpkg-dev); its dependencies come from the binary
# (dpkg-shlibdeps).
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};tncsplit;Unspecified;/"
  "${PROJECT_BINARY_DIR};tncsplit;debian;/")
set(CPACK_PACKAGE_NAME tncsplit)
set(CPACK_PACKAGE_VENDOR "tncsplit developers")
set(CPACK_PACKAGE_CONTACT "tncsplit developers <maintainers@tncsplit.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
"tncsplit cuts one long numbered NC program (ISO-code blocks) into part
files TNC_____.1--, TNC_____.2--, ... that a milling control with little
program memory runs one after the other. Each part file is a whole
program: renumbered from 0, closed with a retract, stop and end block,
and opened with a block that names the next program and brings the tool
back to where the previous part left it.
It asks on a 25x80 full-screen dialogue or runs from the command line.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tncsplit developers <maintainers@tncsplit.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The release of debian/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
find_program(TNCSPLIT_DPKG_ARCHITECTURE dpkg-architecture)
if(TNCSPLIT_DPKG_ARCHITECTURE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE target_type OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${TNCSPLIT_DPKG_ARCHITECTURE} -t ${target_type} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE debian_architecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(debian_architecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_architecture})
  endif()
endif()
# A cross build's C library is that of Debian's cross compiler, in
# /usr/<target>/lib: dpkg-shlibdeps looks there too.
if(CMAKE_CROSSCOMPILING AND CMAKE_FIND_ROOT_PATH)
  list(GET CMAKE_FIND_ROOT_PATH 0 target_root)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${target_root}/lib)
endif()
include(CPack)
