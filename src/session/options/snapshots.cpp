/*
 * Writes the pictures a run was asked for as its clock reaches their retraces. set_snapshots comes
 * first: it fills the shared list and a parallel row of marks, which snapshots_retrace sets,
 * take_snapshots_again_after clears and report_missed_snapshots reads once the run is over.
 * check_snapshots works from the options alone and leaves the shared list untouched.
 */
#include "session/options/snapshots.h"

#include "host/png.h"
#include "pc/clock.h"
#include "pc/vga.h"
#include "session/outputs/output_files.h"

namespace session {

namespace {

struct Snapshots {
    std::vector<Snap> snaps;
    std::vector<bool> taken; // by the index of the --snap
};
Snapshots snapshots;

} // namespace

bool check_snapshots(const Options& o, std::string& error, const std::string& last) {
    for (const Snap& snap : o.snaps) {
        // The last retrace still counts: with 100 frames, 100 passes and 101 is refused. With no
        // limit, none is too late.
        if (o.frames != 0 && snap.retrace > o.frames) {
            error = "option --snap: retrace " + std::to_string(snap.retrace) +
                    " comes after the last one, " +
                    (last.empty() ? "--frames " + std::to_string(o.frames) : last);
            return false;
        }
        if (!check_snapshot_place(snap.file, error)) return false;
    }
    return true;
}

void set_snapshots(const std::vector<Snap>& snaps) {
    snapshots.snaps = snaps;
    snapshots.taken.assign(snaps.size(), false);
}

bool snapshots_asked() {
    return !snapshots.snaps.empty();
}

void snapshots_retrace(uint32_t retrace) {
    const std::vector<Snap>& snaps = snapshots.snaps;
    for (size_t i = 0; i < snaps.size(); ++i) {
        if (snaps[i].retrace != retrace) continue;
        // Set before the write is tried, so that a picture that fails is reported here and not
        // again as missed.
        snapshots.taken[i] = true;
        std::vector<uint8_t> png;
        std::string reason = "the picture could not be encoded";
        if (!host::can_encode_png(reason) ||
            !host::encode_palette_png(pc::video_memory(), pc::dac(), png) ||
            !write_whole_file(snaps[i].file, png, reason)) {
            report_file_failure(snaps[i].file, reason);
            pc::request_leave();
        }
    }
}

void take_snapshots_again_after(uint32_t retrace) {
    for (size_t i = 0; i < snapshots.snaps.size(); ++i) {
        // A snapshot at `retrace` itself keeps its mark: going back to 50 clears 51 and leaves 50.
        if (snapshots.snaps[i].retrace > retrace) snapshots.taken[i] = false;
    }
}

void report_missed_snapshots() {
    const std::vector<Snap>& snaps = snapshots.snaps;
    for (size_t i = 0; i < snaps.size(); ++i) {
        if (!snapshots.taken[i]) {
            report_file_failure(snaps[i].file, "not written: the run ended before retrace " +
                                                   std::to_string(snaps[i].retrace));
        }
    }
}

void reset_snapshots() {
    snapshots = Snapshots{};
}

} // namespace session
