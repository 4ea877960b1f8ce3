#include "session/options/options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "session/options/words.h"
#include "session/outputs/video.h"

namespace session {

namespace {

constexpr unsigned long max_frames = 0xFFFFFFFFul;
// What every option begins with, and so what no value may begin with.
constexpr std::string_view option_mark = "--";
// The one word that is not an option: beginning with this letter, it asks the game for no card.
constexpr char quiet_letter = 'q';

// The window's yes/no options: each has a form for either answer, and once given on the command
// line it wins over the settings file.
struct Switch {
    const char* on;
    const char* off;
    bool Options::*value;
    bool Options::Given::*given;
};
constexpr Switch window_switches[] = {
    {"--fullscreen", "--window", &Options::fullscreen, &Options::Given::fullscreen},
    {"--no-aspect", "--aspect", &Options::no_aspect, &Options::Given::aspect},
    {"--integer-scale", "--no-integer-scale", &Options::integer_scale,
     &Options::Given::integer_scale},
    {"--pause-unfocused", "--no-pause-unfocused", &Options::pause_unfocused,
     &Options::Given::pause_unfocused},
};

struct Parser {
    int argc;
    const char* const* argv;
    int i = 1;
    Options& out;
    std::string& error;

    bool fail(const std::string& message) {
        error = message;
        return false;
    }

    // The value of an option, given as "--name value" or "--name=value".
    bool value(const std::string& name, const std::string& inline_value, bool has_inline,
               std::string& v) {
        if (has_inline) {
            v = inline_value;
        } else if (i + 1 < argc) {
            v = argv[++i];
        } else {
            return fail("option " + name + " needs a value");
        }
        if (v.empty()) return fail("option " + name + " needs a value");
        if (v.compare(0, option_mark.size(), option_mark) == 0) {
            return fail("option " + name + " needs a value, not " + quoted_word(v) +
                        " (values never begin with --)");
        }
        return true;
    }

    // A word that is not an option: the game's own argument, q, before any other such word
    // (whatever options come first), or bad usage.
    bool word(const std::string& arg) {
        if (out.game_args.empty() && !arg.empty() && arg[0] == quiet_letter) {
            out.game_args.push_back(arg);
            return true;
        }
        return fail("unexpected word " + quoted_word(arg) + " (options begin with --; see --help)");
    }

    bool number(const std::string& name, const std::string& v, unsigned long lowest,
                unsigned long highest, unsigned long& n) {
        if (!parse_decimal(v, lowest, highest, n)) {
            return fail("option " + name + ": " + quoted_word(v) + " is not a number from " +
                        std::to_string(lowest) + " to " + std::to_string(highest));
        }
        return true;
    }

    bool snap(const std::string& v) {
        const auto colon = v.find(':');
        unsigned long n = 0;
        if (colon == std::string::npos || colon + 1 >= v.size())
            return fail("option --snap: " + quoted_word(v) + " is not N:FILE");
        if (!number("--snap", v.substr(0, colon), 1, max_frames, n)) return false;
        out.snaps.push_back({static_cast<uint32_t>(n), v.substr(colon + 1)});
        return true;
    }

    bool flag(const std::string& name) {
        for (const Switch& s : window_switches) {
            if (name != s.on && name != s.off) continue;
            out.*s.value = name == s.on;
            out.given.*s.given = true;
            return true;
        }
        if (name == "--headless")
            out.headless = true;
        else if (name == "--nosound")
            out.nosound = true;
        else if (name == "--no-config")
            out.no_config = true;
        else if (name == "--help" || name == "-h")
            out.show_help = true;
        else if (name == "--version")
            out.show_version = true;
        else if (name == "--scores")
            out.show_scores = true;
        else
            return false;
        return true;
    }

    bool with_value(const std::string& name, const std::string& v) {
        unsigned long n = 0;
        if (name == "--frames") {
            if (!number(name, v, 1, max_frames, n)) return false;
            out.frames = static_cast<uint32_t>(n);
        } else if (name == "--scale") {
            if (!number(name, v, host::lowest_window_scale, host::highest_window_scale, n))
                return false;
            out.scale = static_cast<int>(n);
            out.given.scale = true;
        } else if (name == "--script") {
            out.script_file = v;
        } else if (name == "--record") {
            out.record_file = v;
        } else if (name == "--play") {
            out.play_file = v;
        } else if (name == "--continue") {
            out.continue_file = v;
        } else if (name == "--start-at") {
            if (!number(name, v, 1, max_frames, n)) return false;
            out.start_at = static_cast<uint32_t>(n);
        } else if (name == "--wav") {
            out.wav_file = v;
        } else if (name == "--trace") {
            out.trace_file = v;
        } else if (name == "--video") {
            if (!video_available())
                return fail("option --video: " + std::string(video_unavailable_reason()));
            out.video_file = v;
        } else if (name == "--snap") {
            return snap(v);
        } else if (name == "--verify") {
            out.verify_file = v;
        } else if (name == "--card") {
            if (!pc::parse_card_settings(v.c_str(), out.card))
                return fail("option --card: " + quoted_word(v) +
                            " is not card settings like \"A220 I5 D1\"");
            out.card_given = true;
        }
        return true;
    }

    bool run() {
        for (; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg.size() < 2 || arg[0] != '-') {
                if (!word(arg)) return false;
                continue;
            }
            const auto eq = arg.find('=');
            const std::string name = arg.substr(0, eq);
            const bool has_inline = eq != std::string::npos;
            const std::string inline_value = has_inline ? arg.substr(eq + 1) : "";
            if (!has_inline && flag(name)) continue;
            static const char* const valued[] = {
                "--frames", "--scale", "--script", "--record", "--play",     "--wav",     "--trace",
                "--snap",   "--card",  "--video",  "--verify", "--start-at", "--continue"};
            bool known = false;
            for (const char* v : valued) known = known || name == v;
            if (!known) {
                return fail(has_inline && flag(name)
                                ? "option " + name + " takes no value"
                                : "unknown option " + printable(name) + " (see --help)");
            }
            std::string v;
            if (!value(name, inline_value, has_inline, v) || !with_value(name, v)) return false;
        }
        return true;
    }
};

// --scores takes no other option; --verify none that sets up a run, --frames, --headless and
// --no-config aside.
bool check_scores_options(const Options& o, std::string& error) {
    if (!o.show_scores || (!run_options_given(o) && o.verify_file.empty())) return true;
    error = "option --scores takes no other option";
    return false;
}

// --start-at watches a replay; --continue plays on after one, so it is not one itself.
bool check_replay_options(const Options& o, std::string& error) {
    if (o.start_at != 0 && o.play_file.empty()) {
        error = "option --start-at needs --play FILE: it is the retrace of the replay to start at";
        return false;
    }
    if (!o.continue_file.empty() && !o.play_file.empty()) {
        error = "options --continue and --play do not go together (--continue replays its file)";
        return false;
    }
    return true;
}

bool check_verify_options(const Options& o, std::string& error) {
    if (o.verify_file.empty()) return true;
    Options rest = o;
    rest.frames = 0;
    rest.headless = false;
    rest.no_config = false;
    if (!run_options_given(rest)) return true;
    error = "option --verify takes no other option but --frames, --headless and --no-config";
    return false;
}

} // namespace

bool parse_command_line(int argc, const char* const* argv, Options& out, std::string& error) {
    out = Options{};
    Parser parser{argc, argv, 1, out, error};
    return parser.run() && check_scores_options(out, error) && check_verify_options(out, error) &&
           check_replay_options(out, error);
}

bool run_options_given(const Options& o) {
    const Options::Given& g = o.given;
    return o.headless || o.frames != 0 || !o.script_file.empty() || !o.record_file.empty() ||
           !o.play_file.empty() || !o.continue_file.empty() || o.start_at != 0 ||
           !o.wav_file.empty() || !o.trace_file.empty() || !o.video_file.empty() ||
           !o.snaps.empty() || o.nosound || o.card_given || g.fullscreen || g.scale || g.aspect ||
           g.integer_scale || g.pause_unfocused || o.no_config || !o.game_args.empty();
}

host::WindowOptions window_options(const Options& o) {
    host::WindowOptions w;
    w.fullscreen = o.fullscreen;
    w.scale = o.scale;
    w.no_aspect = o.no_aspect;
    w.integer_scale = o.integer_scale;
    w.pause_unfocused = o.pause_unfocused;
    w.last_retrace = o.frames;
    return w;
}

std::string help_text() {
    return "Usage: glouto [q] [options]      (--help: this text; --version: the version)\n"
           "GLOUTO, the maze-chase arcade game. Space plays, Escape leaves; F12: screenshot.\n"
           "In play the arrows steer, or the keys where a US keyboard has A, Z, comma and\n"
           "full stop (up, down, left, right; Q, W, ; and : on a French keyboard). P pauses,\n"
           "S mutes, Escape gives up the game. Title: C settings, J joystick, I info.\n"
           "Gamepad: Start is Space, Back is Escape, Y is J; once set up, the stick steers.\n"
           "Window, remembered in $XDG_CONFIG_HOME/glouto/glouto.conf (--no-config: not):\n"
           "  --fullscreen, --window   start fullscreen or not (Alt+Enter or F11 toggles)\n"
           "  --scale N                window of N times 320 x 240 (1..16), or what fits\n"
           "  --no-aspect, --aspect    square pixels, or the 4:3 picture (the default)\n"
           "  --integer-scale, --no-integer-scale      every pixel one whole block, or not\n"
           "  --pause-unfocused, --no-pause-unfocused  freeze while the window is unfocused\n"
           "Sound, testing and replays (FILE -: standard input to read, output to write):\n"
           "  --nosound, q             no sound card\n"
           "  --card SETTINGS          the card's settings, as BLASTER (\"A220 I5 D1\")\n"
           "  --wav FILE, --video FILE the card's sound as a WAV, the run as a WebM video\n"
           "  --headless, --frames N   no window nor audio, full speed; leave after retrace N\n"
           "  --script FILE            input events from FILE, added to live input\n"
           "  --record FILE            write every input event with its frame to FILE\n"
           "  --play FILE              watch FILE: Space, arrows, Home, -, +; Enter plays on\n"
           "                           from there, Escape leaves the program\n"
           "  --start-at N, --continue FILE   watch from retrace N; replay FILE, then play\n"
           "  --snap N:FILE, --trace FILE  PNG of retrace N (repeatable); game state as JSON\n"
           "  --scores, --verify FILE  the kept best games; the games a recording proves\n";
}

} // namespace session
