// The --snap pictures: video memory through the DAC as a PNG at the retraces asked for, taken
// after the PC's devices, and the ones a run ended before.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "session/options/options.h"

namespace session {

// Whether every snapshot can be taken: within the run's frames, at a place that takes files.
// False with `error` set; `last` names what sets the last frame (by default --frames).
bool check_snapshots(const Options& options, std::string& error, const std::string& last = "");
void set_snapshots(const std::vector<Snap>& snaps);
bool snapshots_asked(); // whether the run takes any

// The hook on the clock. A snapshot that cannot be written says so and ends the run.
void snapshots_retrace(uint32_t retrace);
// After time travel back to `retrace`: the snapshots of later retraces are taken again when the
// run reaches them.
void take_snapshots_again_after(uint32_t retrace);
// Says which snapshots were never written, as the run ended before their retrace.
void report_missed_snapshots();

void reset_snapshots();

} // namespace session
