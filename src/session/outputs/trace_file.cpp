/*
 * Keeps the process's one trace output and appends to it a line per retrace; a reset closes it and
 * puts a fresh, unopened one in its place.
 */
#include "session/outputs/trace_file.h"

#include "pc/loaded_program.h"

namespace session {

namespace {
OutputFile trace;
} // namespace

OutputFile& trace_output() {
    return trace;
}

void trace_retrace(uint32_t retrace) {
    const pc::TraceLine line = pc::trace_line();
    if (trace.fd < 0 || trace.failed || line == nullptr) return;
    char text[pc::max_trace_line + 1];
    const int n = line(retrace, text, pc::max_trace_line);
    if (n <= 0) return;
    // A length of max_trace_line or more is cut to max_trace_line - 1, leaving room for the
    // newline.
    const int size = n < pc::max_trace_line ? n : pc::max_trace_line - 1;
    text[size] = '\n';
    output_write(trace, text, static_cast<size_t>(size) + 1);
}

void reset_trace_file() {
    close_output(trace);
    trace = OutputFile{};
}

} // namespace session
