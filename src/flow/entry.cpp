// The program entry: the game gives the machine its icon, the pass over its state and its main
// loop, and the machine starts and runs it.
#include "flow/program.h"
#include "gfx/icon.h"
#include "machine/run.h"
#include "machine/state_copy.h"

int main(int argc, char** argv) {
    give_window_icon();
    machine::set_program_state_copy(copy_program_state);
    return machine::run_program(argc, argv, glouto_main);
}
