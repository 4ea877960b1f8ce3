// The program entry in the browser: the page passes its query parameters as a command line, the
// machine runs the game as on the desktop, and the page hears when the program has left.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstdio>

#include "flow/program.h"
#include "gfx/icon.h"
#include "machine/run.h"
#include "machine/web/host.h"

// The page reads the recording while the program runs: what was written so far, whole lines.
extern "C" EMSCRIPTEN_KEEPALIVE void glouto_web_flush() {
    std::fflush(nullptr);
}

int main(int argc, char** argv) {
    // Emscripten's processes start with every permission masked off, so the files the program
    // makes (the recording and the trace the page reads) would have none: use a shell's mask.
    umask(022);
    give_window_icon();
    const int status = machine::run_program(argc, argv, glouto_main);
    glouto_web_done(status);
    return status;
}
