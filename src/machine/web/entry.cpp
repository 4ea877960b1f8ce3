// The program entry in the browser: the page passes its query parameters as a command line,
// and hears when the program has left.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstdio>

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
    const int status = machine::run_program(argc, argv);
    glouto_web_done(status);
    return status;
}
