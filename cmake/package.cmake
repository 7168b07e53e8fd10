# What `cmake --install` puts where, and the packages CPack makes of it
# (scripts/package drives both builds):
#
#   native:   bin/catalogo and bin/catalogo-revisar, the catalogue checker
#             (checker/); the manual pages of both, English and Spanish
#             (man/catalogo.1.in, man/catalogo.es.1.in,
#             man/catalogo-revisar.1.in, man/catalogo-revisar.es.1.in); in the
#             documentation directory the README with its docs/ pages, the
#             copyright and the changelog (cmake/debian/); lintian's
#             overrides for this package; packed as
#             catalogo_<version>_amd64.deb;
#   Windows:  catalogo.exe, LEEME.txt, and what scripts/build-wget-exe
#             built in CATALOGO_WGET_EXE_DIR: wget.exe, the certificate
#             file it is handed (ca-certificates.crt) and licencias/, the
#             licences of what wget.exe and that file are made of; packed
#             as catalogo-<version>-win64.zip with nothing around them; the
#             zip is for the program's users and leaves the checker out.
#             (scripts/package packs the sources of wget.exe beside it.)
#
# All name the base address they were built for: the .deb in its
# description and the manual pages, the zip in LEEME.txt (and catalogo.exe
# in its version resource, res/). The version is the project's.
# The programs' own install rules are in app/ and checker/CMakeLists.txt.

# `text` as roff prints it byte for byte, also in a UTF-8 terminal, where
# groff would print "-" as a hyphen, "'" and "`" as curly quotes, and "^"
# and "~" as accents, and would take "\" as the start of an escape. "\%" in
# front: never hyphenated.
function(catalogo_roff_text text out)
  string(REPLACE "\\" "\\(rs" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "'" "\\(aq" text "${text}")
  string(REPLACE "`" "\\(ga" text "${text}")
  string(REPLACE "^" "\\(ha" text "${text}")
  string(REPLACE "~" "\\(ti" text "${text}")
  set(${out} "\\%${text}" PARENT_SCOPE)
endfunction()

# "Sun, 13 Dec 2026 12:00:00 +0000" as "2026-12-13".
function(catalogo_iso_date date out)
  if(NOT date MATCHES "^[A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "not a date of the form \"Sun, 13 Dec 2026 12:00:00 +0000\": ${date}")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "no such month: ${CMAKE_MATCH_2}")
  endif()
  math(EXPR month "${month} + 1")
  if(month LESS 10)
    set(month 0${month})
  endif()
  if(day LESS 10)
    string(REGEX REPLACE "^0?" "0" day ${day})
  endif()
  set(${out} ${year}-${month}-${day} PARENT_SCOPE)
endfunction()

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

  # wget.exe, its certificate file and their licences, as
  # scripts/build-wget-exe leaves them. Without them the zip would not
  # download anything: an install (and so CPack) fails instead.
  set(CATALOGO_WGET_EXE_DIR "" CACHE PATH
    "The folder scripts/build-wget-exe printed: wget.exe, ca-certificates.crt, licencias/")
  if(CATALOGO_WGET_EXE_DIR)
    foreach(file wget.exe ca-certificates.crt licencias)
      if(NOT EXISTS ${CATALOGO_WGET_EXE_DIR}/${file})
        message(FATAL_ERROR "no ${file} in CATALOGO_WGET_EXE_DIR (${CATALOGO_WGET_EXE_DIR})")
      endif()
    endforeach()
    install(PROGRAMS ${CATALOGO_WGET_EXE_DIR}/wget.exe DESTINATION .)
    install(FILES ${CATALOGO_WGET_EXE_DIR}/ca-certificates.crt DESTINATION .)
    install(DIRECTORY ${CATALOGO_WGET_EXE_DIR}/licencias DESTINATION .)
  else()
    install(CODE "message(FATAL_ERROR \"the Windows zip needs wget.exe: \
configure with -DCATALOGO_WGET_EXE_DIR=<the folder scripts/build-wget-exe prints>\")")
  endif()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME catalogo-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The pages the README links to, where its links find them.
  file(GLOB catalogo_doc_pages ${PROJECT_SOURCE_DIR}/docs/*.md)
  install(FILES ${catalogo_doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

  # Compressed as Debian wants them, with gzip -9n: no name and no time
  # stamp in the header, so that the same sources give the same bytes.
  find_program(CATALOGO_GZIP gzip REQUIRED)
  function(catalogo_gzip source target)
    execute_process(COMMAND ${CATALOGO_GZIP} -9nc ${source}
      OUTPUT_FILE ${target} RESULT_VARIABLE gzip_result)
    if(NOT gzip_result EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${source}")
    endif()
  endfunction()

  # The manual pages, filled in with the version, the release day and the
  # base address (in roff: catalogo_roff_text).
  catalogo_roff_text("${CATALOGUE_BASE_ADDRESS}" CATALOGO_MAN_ADDRESS)
  catalogo_iso_date("${CATALOGO_RELEASE_DATE}" CATALOGO_MAN_DATE)
  # The checker's pages (man/catalogo-revisar*.1.in) name no server.
  foreach(program catalogo catalogo-revisar)
    foreach(page ${program}.1 ${program}.es.1)
      configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in
        ${CMAKE_CURRENT_BINARY_DIR}/man/${page} @ONLY)
      catalogo_gzip(${CMAKE_CURRENT_BINARY_DIR}/man/${page}
        ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    endforeach()
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.es.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/es/man1 RENAME ${program}.1.gz)
  endforeach()

  # Debian's own files: the copyright, the changelog of a native package
  # (one entry, for this version), and the overrides of what lintian
  # misreads in this package, each with its reason.
  set(debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)
  configure_file(${debian_dir}/changelog.in
    ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
  catalogo_gzip(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
    ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${debian_dir}/copyright
    ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${debian_dir}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME catalogo)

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
typed into the current directory. catalogo-revisar, for the people who
write the catalogue, says what catalogo will make of its files.

Built for the catalogue server at ${CATALOGUE_BASE_ADDRESS}")
endif()

set(CPACK_PACKAGE_NAME catalogo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Without debug sections: the report's addresses are the same offsets in
# the stripped program, and resolve against the build tree's copy.
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
