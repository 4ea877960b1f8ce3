# Runs glouto_soundgen on a malformed source and checks that it stops with FILE:LINE: reason.
# The fixture's first line says what to expect:   # expect LINE: text of the reason
# A bank.txt fixture is run with --bank, anything else with --check.
file(STRINGS ${SOURCE} header LIMIT_COUNT 1)
if(NOT header MATCHES "^# expect ([0-9]+): (.+)$")
  message(FATAL_ERROR "${SOURCE}: first line must be '# expect LINE: reason'")
endif()
set(line ${CMAKE_MATCH_1})
set(reason ${CMAKE_MATCH_2})

get_filename_component(name ${SOURCE} NAME)
if(name STREQUAL "bank.txt")
  set(args --bank ${SOURCE} --out ${CMAKE_CURRENT_BINARY_DIR}/rejected_bank.cpp)
else()
  set(args --check ${SOURCE})
endif()
execute_process(COMMAND ${GENERATOR} ${args} RESULT_VARIABLE status ERROR_VARIABLE err TIMEOUT 30)
if(status EQUAL 0)
  message(FATAL_ERROR "the generator accepted ${SOURCE}")
endif()
string(STRIP "${err}" err)
# The reported file may be the fixture itself or, for a bank, a source it lists.
string(FIND "${err}" ":${line}: ${reason}" at)
if(at EQUAL -1 OR NOT err MATCHES "^[^:\n]+:${line}: ")
  message(FATAL_ERROR "expected\n  <file>:${line}: ${reason}\ngot\n  ${err}")
endif()
message(STATUS "rejected as expected: ${err}")
