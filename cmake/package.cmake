# What `cmake --install` puts where, and the packages CPack makes of it
# (scripts/package drives both builds):
#
#   native:   bin/catalogo and the README in the documentation directory,
#             packed as catalogo_<version>_amd64.deb;
#   Windows:  catalogo.exe and LEEME.txt side by side, packed as
#             catalogo-<version>-win64.zip with nothing around them.
#
# Both name the base address they were built for: the .deb in its
# description, the zip in LEEME.txt. The version is the project's.
# The program's own install rule is in app/CMakeLists.txt.

set(CATALOGO_PACKAGE_MAINTAINER "catalogo <dev@catalogo.invalid>" CACHE STRING
    "The Debian package's Maintainer field: a name and an e-mail address")

if(WIN32)
  # LEEME.txt: written in UTF-8 with LF line ends (cmake/LEEME.txt.in) and
  # shipped in Windows-1252 with CR LF, which Notepad shows right on every
  # Windows. iconv fails on a character that Windows-1252 lacks.
  find_program(CATALOGO_ICONV iconv REQUIRED)
  set(leeme_utf8 ${CMAKE_CURRENT_BINARY_DIR}/LEEME.utf-8.txt)
  set(leeme ${CMAKE_CURRENT_BINARY_DIR}/LEEME.txt)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/LEEME.txt.in ${leeme_utf8}
    @ONLY NEWLINE_STYLE CRLF)
  execute_process(
    COMMAND ${CATALOGO_ICONV} -f UTF-8 -t WINDOWS-1252 ${leeme_utf8}
    OUTPUT_FILE ${leeme}
    RESULT_VARIABLE iconv_result
    ERROR_VARIABLE iconv_error)
  if(NOT iconv_result EQUAL 0)
    message(FATAL_ERROR "LEEME.txt does not convert to Windows-1252: ${iconv_error}")
  endif()
  install(FILES ${leeme} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME catalogo-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # <name>_<version>_<architecture>.deb
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS wget)
  set(CPACK_DEBIAN_PACKAGE_SECTION web)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CATALOGO_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "console menu that downloads one item of a web catalogue")
  set(CPACK_PACKAGE_DESCRIPTION
      "catalogo fetches the list of a catalogue kept on a web server, shows
it as a menu in Spanish, and has wget download the entry whose key is
typed into the current directory.

Built for the catalogue server at ${CATALOGUE_BASE_ADDRESS}")
endif()

set(CPACK_PACKAGE_NAME catalogo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Without debug sections: the report's addresses are the same offsets in
# the stripped program, and resolve against the build tree's copy.
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
