// The host: command line, back end (window or headless) and the files the binding interfaces
// write (trace, snapshots, WAV, recorded input).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/sound_card.h"

namespace machine {

struct Snap {
    uint32_t retrace;
    std::string file;
};

// The window's sizes: `scale` times 320 x 240 (x 200 with square pixels).
constexpr int lowest_window_scale = 1, highest_window_scale = 16;

struct Options {
    bool headless = false;
    uint32_t frames = 0; // 0: no limit
    std::string script_file, record_file, play_file, wav_file, trace_file;
    std::vector<Snap> snaps;
    bool nosound = false;
    CardSettings card;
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

enum class StartResult { ok, no_display, bad_file };
// Opens the back end and the files. On failure `error` holds one line for stderr.
StartResult start(const Options& options, std::string& error);
// Starts a headless replay of a script already read (--verify): `options.play_file` names it.
struct Script;
StartResult start_replay(const Options& options, Script playback, std::string& error);
// Drops the console's text from now on, so that standard output carries only what --verify says.
void silence_console();
// Closes the back end and flushes every file; safe to call twice.
void stop();

const Options& options();

} // namespace machine
