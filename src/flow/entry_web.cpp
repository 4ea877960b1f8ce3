// The program entry in the browser: the page passes its query parameters as a command line, the
// machine runs the game as on the desktop, and the page hears when the program has left.
#include "flow/program.h"
#include "gfx/icon.h"
#include "machine/run.h"
#include "machine/web/page.h"

int main(int argc, char** argv) {
    machine::web::prepare_process();
    give_window_icon();
    return machine::web::report_exit(machine::run_program(argc, argv, glouto_main));
}
