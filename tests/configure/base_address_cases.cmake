# The base addresses that configuring the project must refuse or accept,
# one case a line: name, address, and the rule CMake must name, or ""
# when the address configures. Read by CMakeLists.txt beside this file,
# which makes a test of each case, and by base_address_test.cmake, which
# runs one.

string(ASCII 9 tab)
string(ASCII 1 control)
string(REPEAT "a" 761 filler)

set(base_address_cases "")
macro(base_address_case name address rule)
  list(APPEND base_address_cases ${name})
  set(base_address_${name} "${address}")
  set(base_address_rule_${name} "${rule}")
endmacro()

base_address_case(NoScheme "catalogo.example.org/" "must start with http:// or https://")
base_address_case(Ftp "ftp://catalogo.example.org/" "must start with http:// or https://")
base_address_case(NoTrailingSlash "http://catalogo.example.org/descargas" "must end with /")
base_address_case(Space "http://catalogo.example.org/mis descargas/"
  "must not hold a space, a tab, a double quote, a control byte or a byte above 126")
base_address_case(Tab "http://catalogo.example.org/${tab}/"
  "must not hold a space, a tab, a double quote, a control byte or a byte above 126")
base_address_case(DoubleQuote "http://catalogo.example.org/\"/"
  "must not hold a space, a tab, a double quote, a control byte or a byte above 126")
base_address_case(ControlByte "http://catalogo.example.org/${control}/"
  "must not hold a space, a tab, a double quote, a control byte or a byte above 126")
base_address_case(Utf8Letter "http://catalogo.example.org/canción/"
  "must not hold a space, a tab, a double quote, a control byte or a byte above 126")
# 770 bytes, one more than the program keeps.
base_address_case(TooLong "http://${filler}a/" "must be at most 769 bytes")
# The defaults: the demo server's address.
base_address_case(Default "" "")
base_address_case(WithPath "http://catalogo.example.org/descargas/" "")
base_address_case(Https "https://catalogo.example.org/" "")
# 769 bytes: the longest; the program is compiled with it too.
base_address_case(Longest "http://${filler}/" "")
# Bytes that roff and the .rc language would take for escapes or change
# into other characters: the manual pages and the version resource must
# show them as they are.
# (Set here rather than through the macro, which would read the backslash
# as an escape.)
list(APPEND base_address_cases TextSpecials)
set(base_address_TextSpecials "https://catalogo.example.org/~a-b/c'd^e`f\\tg/")
set(base_address_rule_TextSpecials "")
