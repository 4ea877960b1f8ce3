// The program entry in the browser: the page passes its query parameters as a command line,
// and hears when the program has left.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "machine/run.h"
#include "machine/web/host.h"

// The page reads the recording while the program runs: what was written so far, whole lines.
extern "C" EMSCRIPTEN_KEEPALIVE void glouto_web_flush() {
    std::fflush(nullptr);
}

int main(int argc, char** argv) {
    const int status = machine::run_program(argc, argv);
    glouto_web_done(status);
    return status;
}
