# The rule for CATALOGUE_BASE_ADDRESS, the catalogue server's base address
# that the program is built for, in one place.
#
# The program appends a catalogue file name or an entry's path to the
# address and hands the result to wget as one argument of a command line,
# so the address must be an HTTP address that ends in "/" and holds nothing
# that the command line or the console would take apart or show wrongly:
# printable ASCII only, no space, no double quote. The program keeps the
# address and a path of at most 255 bytes in a text of 1024 bytes, hence
# the length limit (app/program.cc asserts the same at compile time).
#
# Included by the top-level CMakeLists.txt, which checks the address before
# anything else is configured.

set(CATALOGO_BASE_ADDRESS_MAX_LENGTH 769)

# Sets `result` to the first rule `address` breaks, as the words that
# follow "CATALOGUE_BASE_ADDRESS" in the message, or to "" when it keeps
# them all.
function(catalogo_base_address_problem address result)
  string(LENGTH "${address}" length)
  if(NOT address MATCHES "^https?://")
    set(problem "must start with http:// or https://")
  elseif(length GREATER CATALOGO_BASE_ADDRESS_MAX_LENGTH)
    set(problem "must be at most ${CATALOGO_BASE_ADDRESS_MAX_LENGTH} bytes (it has ${length})")
  else()
    # Byte by byte, so that UTF-8 sequences and control bytes are seen as
    # the bytes they are. Allowed: 0x21 to 0x7E but the double quote, 0x22.
    string(HEX "${address}" hex)
    string(LENGTH "${hex}" digits)
    set(problem "")
    set(offset 0)
    while(offset LESS digits)
      string(SUBSTRING "${hex}" ${offset} 2 pair)
      math(EXPR byte "0x${pair}")
      if(byte LESS 33 OR byte GREATER 126 OR byte EQUAL 34)
        math(EXPR position "${offset} / 2 + 1")
        set(problem "must not hold a space, a tab, a double quote, a control byte or a byte above 126 (byte ${position} is 0x${pair})")
        break()
      endif()
      math(EXPR offset "${offset} + 2")
    endwhile()
    if(problem STREQUAL "" AND NOT address MATCHES "/$")
      set(problem "must end with /")
    endif()
  endif()
  set(${result} "${problem}" PARENT_SCOPE)
endfunction()

# Stops the configuration when `address` breaks a rule, naming the rule.
# The leading space keeps CMake from wrapping the message: the rule stays
# on one line, whole, for a reader and for grep.
function(catalogo_check_base_address address)
  catalogo_base_address_problem("${address}" problem)
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR " CATALOGUE_BASE_ADDRESS ${problem}.")
  endif()
endfunction()
