// The command line of a run: what it plays on (window or headless), the card, and the files it
// reads and writes (scripts, recordings, trace, snapshots, WAV).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/player_settings.h"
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
    // The player's keys, pad buttons, volume, palette and speed (the settings file's; --palette).
    host::PlayerSettings player;
    // The options the command line gave, which the settings file does not override.
    struct Given {
        bool fullscreen = false, scale = false, aspect = false, integer_scale = false,
             pause_unfocused = false, palette = false;
    } given;
    bool no_config = false; // read and write no settings file
    bool show_help = false, show_version = false;
    bool show_scores = false;           // --scores: list the kept games
    std::string verify_file;            // --verify: what the recording proves
    std::vector<std::string> game_args; // arguments that are not options, in order
};

// What an option is: a yes (each of its names says yes), a switch (its other name says no), or
// one that takes a value.
enum class OptionKind { flag, switch_pair, value };
// What an option takes part in: setting up a run (neither --scores nor --verify takes it), the
// run --verify makes as well (--verify takes it, --scores not), or only what is shown.
enum class OptionPart { run, verify_too, shown };

// One option of the command line: the one home of its names, its help, its name in the settings
// file and where its value lands in Options.
struct OptionRow {
    const char* name;
    const char* other = nullptr; // a switch's name that says no, or a flag's second name
    OptionKind kind = OptionKind::flag;
    OptionPart part = OptionPart::run;
    bool Options::*flag = nullptr; // what a flag or a switch says yes or no to
    // Sets a value option's value, or says why it cannot (after "option NAME: ").
    bool (*set)(const std::string& value, Options& options, std::string& problem) = nullptr;
    // What remembers that the command line gave the option, so the settings file does not
    // override it; null when nothing does.
    bool& (*given)(Options& options) = nullptr;
    const char* setting = nullptr; // its name in the settings file, or null when not there
    bool setting_says_off = false; // the setting's yes is the switch's other name
    const char* heading = nullptr; // the help's line before this option's
    const char* help = nullptr;    // its help line(s); null when another option's line names it
};

// Every option, in the order --help shows them.
std::span<const OptionRow> option_table();
// The option of that name (either of its names), or null.
const OptionRow* find_option(const std::string& name);

// Parses the command line. On bad usage returns false and sets `error` to one line naming the
// option (and file and line) at fault.
bool parse_command_line(int argc, const char* const* argv, Options& out, std::string& error);

std::string help_text();

// How the window opens, from the options.
host::WindowOptions window_options(const Options& options);

} // namespace session
