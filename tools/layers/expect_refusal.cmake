# Runs the include check on the fixture tree of tests/data/layers, which breaks the layer table
# in known ways: the check must fail and name exactly those lines.
#   cmake -DCHECK=check-layers.sh -DTREE=tests/data/layers/src -P expect_refusal.cmake
execute_process(COMMAND ${CHECK} ${TREE} OUTPUT_VARIABLE out RESULT_VARIABLE status TIMEOUT 30)
string(REPLACE "${TREE}/" "" out "${out}")
set(expected "game/upward.h:3: includes by a relative path; name the folder under src/
game/upward.h:4: game/ may not include from flow/ (a higher layer)
game/upward.h:5: game/ may not include from ghosts/ (a higher layer)
game/upward.h:6: only src/machine/ may include SDL
ghosts/ghost.h:3: ghosts/ghost includes ghosts/contact, which leads back to it (ghosts/contact -> ghosts/ghost -> ghosts/contact); one of them must stand below the others
the layer table is broken (see HACKING.md)
")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "the check exited with ${status}, not 1:\n${out}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the check said:\n${out}\ninstead of:\n${expected}")
endif()
