# Configures the project with one base address of base_address_cases.cmake
# (CASE) into a scratch directory, the way a user would, and checks that
# CMake refuses it naming the rule, or accepts it and keeps it:
#
#   cmake -DCASE=Tab -DSOURCE_DIR=... -DSCRATCH_DIR=... -P base_address_test.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/base_address_cases.cmake)
if(NOT CASE IN_LIST base_address_cases)
  message(FATAL_ERROR "no base address case named \"${CASE}\"")
endif()
set(address "${base_address_${CASE}}")
set(rule "${base_address_rule_${CASE}}")

set(scratch ${SCRATCH_DIR}/${CASE})
file(REMOVE_RECURSE ${scratch})
set(arguments -S ${SOURCE_DIR} -B ${scratch} -G Ninja -DCATALOGO_TESTS=OFF)
if(NOT address STREQUAL "")
  list(APPEND arguments "-DCATALOGUE_BASE_ADDRESS=${address}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${arguments}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)

if(NOT rule STREQUAL "")
  if(result EQUAL 0)
    message(FATAL_ERROR "configuring with \"${address}\" succeeded:\n${output}")
  endif()
  # The message starts a line of its own, whole.
  set(message "CATALOGUE_BASE_ADDRESS ${rule}")
  string(FIND "${errors}" "${message}" at)
  if(at GREATER_EQUAL 0)
    string(SUBSTRING "${errors}" 0 ${at} before)
  endif()
  if(at LESS 0 OR NOT before MATCHES "\n *$")
    message(FATAL_ERROR "no line \"${message}\" in what CMake said:\n${errors}")
  endif()
else()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring with \"${address}\" failed:\n${errors}")
  endif()
  if(address STREQUAL "")
    # The demo server's, as docs/building-for-a-server.md says.
    set(address "http://127.0.0.1:8642/")
  endif()
  file(STRINGS ${scratch}/CMakeCache.txt kept REGEX "^CATALOGUE_BASE_ADDRESS:")
  if(NOT kept STREQUAL "CATALOGUE_BASE_ADDRESS:STRING=${address}")
    message(FATAL_ERROR "the cache holds \"${kept}\", not \"${address}\"")
  endif()
  # The manual pages name it, whole on a line of its own, as man shows
  # them.
  find_program(man_program man)
  if(NOT man_program AND "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "man is not installed (scripts/install-deps)")
  endif()
  if(man_program)
    foreach(page catalogo.1 catalogo.es.1)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
                ${man_program} -l ${scratch}/man/${page}
        RESULT_VARIABLE result OUTPUT_VARIABLE rendered ERROR_VARIABLE errors)
      string(REGEX REPLACE "\n +" "\n" rendered "${rendered}")
      string(FIND "${rendered}" "\n${address}\n" at)
      if(NOT result EQUAL 0 OR at LESS 0)
        message(FATAL_ERROR "${page} does not show \"${address}\" on a line:\n${rendered}${errors}")
      endif()
    endforeach()
  endif()
  if(CASE STREQUAL "TextSpecials")
    # The version resource of catalogo.exe names it too: its UTF-16 text,
    # zero-terminated, stands in the compiled resources.
    find_program(windres x86_64-w64-mingw32-windres)
    if(NOT windres AND "$ENV{CI}" STREQUAL "true")
      message(FATAL_ERROR "MinGW-w64 is not installed (scripts/install-deps)")
    endif()
    if(windres)
      set(windows ${scratch}-windows)
      execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${windows} -G Ninja
                -DCATALOGO_TESTS=OFF "-DCATALOGUE_BASE_ADDRESS=${address}"
                -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
      if(result EQUAL 0)
        execute_process(COMMAND ${CMAKE_COMMAND} --build ${windows}
                  --target catalogo_resources
          RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
      endif()
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "the Windows resources do not build:\n${output}${errors}")
      endif()
      file(GLOB_RECURSE objects ${windows}/app/CMakeFiles/catalogo_resources.dir/*.rc.res)
      list(LENGTH objects count)
      if(NOT count EQUAL 1)
        message(FATAL_ERROR "no one resource object: ${objects}")
      endif()
      file(READ ${objects} compiled HEX)
      string(HEX "${address}" ascii)
      string(REGEX REPLACE "(..)" "\\100" utf16 "${ascii}")
      string(FIND "${compiled}" "${utf16}0000" at)
      if(at LESS 0)
        message(FATAL_ERROR "the version resource does not name \"${address}\"")
      endif()
      file(REMOVE_RECURSE ${windows})
    endif()
  endif()
  if(CASE STREQUAL "Longest")
    # The program's own limit (a static_assert) agrees with CMake's.
    execute_process(
      COMMAND ${CMAKE_COMMAND} --build ${scratch}
              --target app/CMakeFiles/catalogo_app.dir/program.cc.o
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "the program does not compile with the longest address:\n${output}${errors}")
    endif()
  endif()
endif()
file(REMOVE_RECURSE ${scratch})
