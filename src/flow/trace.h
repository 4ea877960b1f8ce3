// One JSON line of the program's state per retrace, which the program hands the PC for the
// trace file of a run (pc/program.h).
#pragma once
#include <cstdint>
#include <cstdio>

// Formats the line (without line end) into `out`; returns its length, as snprintf does.
int format_trace_line(uint32_t retrace, char* out, int size);
