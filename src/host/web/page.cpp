#include "host/web/page.h"

#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstdio>

#include "host/web/host.h"

// The page reads the recording while the program runs: what was written so far, whole lines.
extern "C" EMSCRIPTEN_KEEPALIVE void glouto_web_flush() {
    std::fflush(nullptr);
}

namespace host::web {

void prepare_process() {
    // Emscripten's processes start with every permission masked off, so the files the program
    // makes (the recording and the trace the page reads) would have none: use a shell's mask.
    umask(022);
}

int report_exit(int status) {
    glouto_web_done(status);
    return status;
}

} // namespace host::web
