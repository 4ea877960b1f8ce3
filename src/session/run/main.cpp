// The program entry: the game gives the PC its icon, and the session runs its main loop on it
#include "flow/program.h"
#include "gfx/icon.h"
#include "session/run/run.h"

int main(int argc, char** argv) {
    give_window_icon();
    return session::run_program(argc, argv, glouto_main);
}
