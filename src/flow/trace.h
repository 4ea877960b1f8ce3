// One JSON line of the program's state per retrace, when a trace file is open.
#pragma once
#include <cstdint>
#include <cstdio>

void write_trace_line(uint32_t retrace);
// Formats the line (without line end) into `out`; returns its length.
int format_trace_line(uint32_t retrace, char* out, int size);
