# Runs the include check on the fixture tree of tests/data/layers, which breaks the table of ranks
# in known ways: the check must fail and name exactly those lines.
#   cmake -DCHECK=check-layers.sh -DTREE=tests/data/layers/src -P expect_refusal.cmake
execute_process(COMMAND ${CHECK} ${TREE} OUTPUT_VARIABLE out RESULT_VARIABLE status TIMEOUT 30)
string(REPLACE "${TREE}/" "" out "${out}")
set(expected "base/json.h:3: base/ may not include from pc/ (not below it)
game/upward.h:3: includes by a relative path; name the folder under src/
game/upward.h:4: game/ may not include from flow/ (not below it)
game/upward.h:5: game/ may not include from ghosts/ (not below it)
game/upward.h:6: only src/host/ may include SDL
game/upward.h:9: game/ may not include from host/ (not below it)
host/window.h:4: host/ may not include from flow/ (not below it)
host/window.h:5: host/ may not include from session/run/ (not below it)
pc/clock.h:4: src/pc/ does no file or stream I/O
pc/clock.h:5: pc/ may not include from host/ (not below it)
session/loose.h: stands in no room of the session (src/session/ROOM/)
session/outputs/wav.h:5: session/outputs/ may not include from session/run/ (not below it)
ghosts/ghost.h:3: ghosts/ghost includes ghosts/contact, which leads back to it (ghosts/contact -> ghosts/ghost -> ghosts/contact); one of them must stand below the others
the table of ranks is broken (see HACKING.md)
")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "the check exited with ${status}, not 1:\n${out}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the check said:\n${out}\ninstead of:\n${expected}")
endif()
