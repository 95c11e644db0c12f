# The message catalogues of po/: the template tncsplit.pot and one .po per
# language. On POSIX each .po becomes a GNU gettext .mo in the build's
# locale/ folder (the tests find it through TNCSPLIT_LOCALEDIR) and is
# installed under the prefix's, where the program looks for it; on Windows
# the catalogue is built into the program as a table.
set(tncsplit_languages ru)

if(WIN32)
  set(tncsplit_table_dir ${PROJECT_BINARY_DIR}/generated)
  set(tncsplit_table ${tncsplit_table_dir}/message_table_ru.inc)
  add_custom_command(OUTPUT ${tncsplit_table}
    COMMAND ${CMAKE_COMMAND} -DPO=${PROJECT_SOURCE_DIR}/po/ru.po -DOUT=${tncsplit_table}
      -P ${PROJECT_SOURCE_DIR}/cmake/message_table.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/po/ru.po ${PROJECT_SOURCE_DIR}/cmake/message_table.cmake
    COMMENT "Message table of po/ru.po"
    VERBATIM)
  target_sources(tncsplit_core PRIVATE ${tncsplit_table})
  target_include_directories(tncsplit_core PRIVATE ${tncsplit_table_dir})
  return()
endif()

# libintl: in glibc itself, a library of its own elsewhere.
find_package(Intl REQUIRED)
target_include_directories(tncsplit_core PRIVATE ${Intl_INCLUDE_DIRS})
target_link_libraries(tncsplit_core PUBLIC ${Intl_LIBRARIES})
set_property(SOURCE src/textio/system/posix/system_messages_posix.cc APPEND PROPERTY
  COMPILE_DEFINITIONS "TNCSPLIT_LOCALEDIR=\"${CMAKE_INSTALL_FULL_LOCALEDIR}\"")

set(tncsplit_locale_dir ${PROJECT_BINARY_DIR}/locale)
find_program(TNCSPLIT_MSGFMT msgfmt)
if(TNCSPLIT_MSGFMT)
  set(tncsplit_mo_files)
  foreach(language ${tncsplit_languages})
    set(po ${PROJECT_SOURCE_DIR}/po/${language}.po)
    set(mo ${tncsplit_locale_dir}/${language}/LC_MESSAGES/tncsplit.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${tncsplit_locale_dir}/${language}/LC_MESSAGES
      COMMAND ${TNCSPLIT_MSGFMT} --check --output-file=${mo} ${po}
      DEPENDS ${po}
      COMMENT "Message catalogue ${language}"
      VERBATIM)
    list(APPEND tncsplit_mo_files ${mo})
    install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
  endforeach()
  add_custom_target(tncsplit_catalogues ALL DEPENDS ${tncsplit_mo_files})
else()
  message(WARNING "msgfmt (GNU gettext) not found: the program is built without its "
    "catalogues and speaks English only")
endif()

# The template made again from the sources, and every catalogue merged
# with it (new messages untranslated, changed ones fuzzy): the sources and
# po/ change, nothing in the build.
find_program(TNCSPLIT_MSGMERGE msgmerge)
if(TNCSPLIT_MSGMERGE)
  set(tncsplit_merges)
  foreach(language ${tncsplit_languages})
    list(APPEND tncsplit_merges COMMAND ${TNCSPLIT_MSGMERGE} --quiet --update --backup=none --no-wrap
      ${PROJECT_SOURCE_DIR}/po/${language}.po ${PROJECT_SOURCE_DIR}/po/tncsplit.pot)
  endforeach()
  add_custom_target(update-po
    COMMAND bash ${PROJECT_SOURCE_DIR}/po/make-pot.sh
    ${tncsplit_merges}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    VERBATIM)
endif()
