// The program entry in the browser: the page passes its query parameters as a command line, the
// session runs the game as on the desktop, and the page hears when the program has left.
#include "flow/program.h"
#include "gfx/icon.h"
#include "host/web/page.h"
#include "session/run/run.h"

int main(int argc, char** argv) {
    host::web::prepare_process();
    give_window_icon();
    return host::web::report_exit(session::run_program(argc, argv, glouto_main));
}
