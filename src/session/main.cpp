// The program entry: the game gives the machine its icon and its main loop, and the machine
// starts and runs it.
#include "flow/program.h"
#include "gfx/icon.h"
#include "session/run.h"

int main(int argc, char** argv) {
    give_window_icon();
    return session::run_program(argc, argv, glouto_main);
}
