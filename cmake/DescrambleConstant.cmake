# The descrambler's constant is fixed at build time. A builder whose sensors
# use another constant passes -DDESCRAMBLE_CONSTANT=<8 printable ASCII characters>.
set(DESCRAMBLE_CONSTANT "hTl9K2dQ" CACHE STRING "8 printable ASCII characters used by the frame descrambler")

string(LENGTH "${DESCRAMBLE_CONSTANT}" _dc_length)
if(NOT _dc_length EQUAL 8 OR NOT DESCRAMBLE_CONSTANT MATCHES "^[ -~]+$")
  message(FATAL_ERROR
    "DESCRAMBLE_CONSTANT must be exactly 8 printable ASCII characters "
    "(codes 0x20 to 0x7E); got '${DESCRAMBLE_CONSTANT}' (${_dc_length} characters).")
endif()

# Emit the bytes as hexadecimal so that no character needs escaping in C++.
set(DESCRAMBLE_CONSTANT_BYTES "")
foreach(_i RANGE 7)
  string(SUBSTRING "${DESCRAMBLE_CONSTANT}" ${_i} 1 _ch)
  string(HEX "${_ch}" _hex)
  list(APPEND DESCRAMBLE_CONSTANT_BYTES "0x${_hex}")
endforeach()
list(JOIN DESCRAMBLE_CONSTANT_BYTES ", " DESCRAMBLE_CONSTANT_BYTES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/descramble_constant.h.in
               ${CMAKE_BINARY_DIR}/generated/descramble_constant.h @ONLY)
