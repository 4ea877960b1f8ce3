# Runs the pointer-call check on its fixture (tools/asyncify/fixture), whose calls through
# pointers break the rule in known ways: the check must fail and name exactly those.
#   cmake -DPYTHON=python3 -DCHECK=check-pointer-calls.py -DDEMANGLER=c++filt
#         -DDATA=tools/asyncify/fixture -DOBJECT=pointer_calls.o -P expect_refusal.cmake
execute_process(
  COMMAND ${PYTHON} ${CHECK} --yield glouto_web_yield --add-list ${DATA}/add.txt
          --pointer-calls ${DATA}/pointer-calls.txt --symbols ${DATA}/linked.symbols
          --demangler ${DEMANGLER} ${OBJECT}
  OUTPUT_VARIABLE out RESULT_VARIABLE status TIMEOUT 60)
string(REGEX REPLACE " -> fixture::yields\\(\\)" "" out "${out}") # where the compiler keeps it
set(expected "fixture::vector_hooked(): its address is taken (in fixture::pick_hook(unsigned char const*)) and it reaches a yield: fixture::vector_hooked() -> glouto_web_yield; call it directly, or list its caller in pointer-calls.txt
fixture::Screen::run(): its address is taken (in vtable for fixture::Screen) and it reaches a yield: fixture::Screen::run() -> glouto_web_yield; call it directly, or list its caller in pointer-calls.txt
fixture::hooked(): its address is taken (in fixture::hook) and it reaches a yield: fixture::hooked() -> glouto_web_yield; call it directly, or list its caller in pointer-calls.txt
pointer-calls.txt:4: fixture::run_unlisted(void (*)(int), int) calls fixture::other_game(int) through a pointer and is not in add.txt
pointer-calls.txt:5: fixture::quiet(int) reaches no yield: remove the line
pointer-calls.txt:7: the address of fixture::stray_game(int) is also taken in fixture::hand_stray(), which does not call fixture::keep(int, void (*)(int))
a call through a pointer can reach the page's yields uninstrumented (see HACKING.md)
")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "the pointer-call check exited with ${status}, not 1:\n${out}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the pointer-call check said:\n${out}\ninstead of:\n${expected}")
endif()
