// The --trace file: at each retrace, after the PC's devices, the line the program hands the PC
// (pc/program.h), written whole with its line end.
#pragma once
#include <cstdint>

#include "session/outputs/output_files.h"

namespace session {

OutputFile& trace_output();

// The hook on the clock: writes nothing while no trace is open, or after one failed.
void trace_retrace(uint32_t retrace);

void reset_trace_file();

} // namespace session
