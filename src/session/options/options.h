// The command line of a run: what it plays on (window or headless), the card, and the files it
// reads and writes (scripts, recordings, trace, snapshots, WAV).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/window.h"
#include "pc/sound_card.h"

namespace session {

struct Snap {
    uint32_t retrace;
    std::string file;
};

struct Options {
    bool headless = false;
    uint32_t frames = 0; // 0: no limit
    std::string script_file, record_file, play_file, wav_file, trace_file, video_file;
    uint32_t start_at = 0;     // --start-at: the replay is shown from this retrace (0: not given)
    std::string continue_file; // --continue: replayed, then live input goes on
    std::vector<Snap> snaps;
    bool nosound = false;
    pc::CardSettings card;
    bool card_given = false; // --card on the command line
    bool fullscreen = false;
    int scale = 0; // 0: default size
    bool no_aspect = false;
    bool integer_scale = false;
    bool pause_unfocused = false;
    // The options the command line gave, which the settings file does not override.
    struct Given {
        bool fullscreen = false, scale = false, aspect = false, integer_scale = false,
             pause_unfocused = false;
    } given;
    bool no_config = false; // read and write no settings file
    bool show_help = false, show_version = false;
    bool show_scores = false;           // --scores: list the kept games
    std::string verify_file;            // --verify: what the recording proves
    std::vector<std::string> game_args; // arguments that are not options, in order
};

// Parses the command line. On bad usage returns false and sets `error` to one line naming the
// option (and file and line) at fault.
bool parse_command_line(int argc, const char* const* argv, Options& out, std::string& error);

std::string help_text();
// Whether the command line set up anything of a run (a file, the card, the window, --frames,
// --headless, --no-config, q), which --scores and --verify do not take.
bool run_options_given(const Options& options);

// How the window opens, from the options.
host::WindowOptions window_options(const Options& options);

} // namespace session
