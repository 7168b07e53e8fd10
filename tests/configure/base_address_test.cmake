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
    # The demo server's, as the README says.
    set(address "http://127.0.0.1:8642/")
  endif()
  file(STRINGS ${scratch}/CMakeCache.txt kept REGEX "^CATALOGUE_BASE_ADDRESS:")
  if(NOT kept STREQUAL "CATALOGUE_BASE_ADDRESS:STRING=${address}")
    message(FATAL_ERROR "the cache holds \"${kept}\", not \"${address}\"")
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
