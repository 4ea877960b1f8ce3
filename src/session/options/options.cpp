/*
 * Turns the command line into an Options value by means of one table of rows, which also supplies
 * the help text. Parser walks the words from left to right, looks each option up with find_option,
 * and either sets a bool through the row's member pointer or hands the value to the row's setter,
 * which stores it or says why it cannot. On the way it notes what kinds of option were given, and
 * after a successful walk the check functions use those notes to refuse bad combinations. The
 * first failure ends the parse with one message in error.
 */
#include "session/options/options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "session/options/words.h"
#include "session/outputs/video.h"

namespace session {

namespace {

// The largest uint32_t, so the casts in set_frames, set_start_at and set_snap lose nothing.
constexpr unsigned long max_frames = 0xFFFFFFFFul;
// What every option begins with, and so what no value may begin with.
constexpr std::string_view option_mark = "--";
// The one word that is not an option: beginning with this letter, it asks the game for no card.
constexpr char quiet_letter = 'q';

// A number from lowest to highest, or why the word is not one.
bool number(const std::string& v, unsigned long lowest, unsigned long highest, unsigned long& n,
            std::string& problem) {
    if (parse_decimal(v, lowest, highest, n)) return true;
    // Only the tail of a message: with_value puts the option's name in front, so --frames 0 reads
    // "option --frames: ... is not a number from 1 to 4294967295".
    problem = quoted_word(v) + " is not a number from " + std::to_string(lowest) + " to " +
              std::to_string(highest);
    return false;
}

bool set_frames(const std::string& v, Options& o, std::string& problem) {
    unsigned long n = 0;
    if (!number(v, 1, max_frames, n, problem)) return false;
    o.frames = static_cast<uint32_t>(n);
    return true;
}

bool set_start_at(const std::string& v, Options& o, std::string& problem) {
    unsigned long n = 0;
    // Zero is refused here because check_replay_options takes a start_at of 0 to mean that the
    // option was not given.
    if (!number(v, 1, max_frames, n, problem)) return false;
    o.start_at = static_cast<uint32_t>(n);
    return true;
}

bool set_scale(const std::string& v, Options& o, std::string& problem) {
    unsigned long n = 0;
    if (!number(v, host::lowest_window_scale, host::highest_window_scale, n, problem)) return false;
    o.scale = static_cast<int>(n);
    return true;
}

bool set_card(const std::string& v, Options& o, std::string& problem) {
    if (pc::parse_card_settings(v.c_str(), o.card)) return true;
    problem = quoted_word(v) + " is not card settings like \"A220 I5 D1\"";
    return false;
}

bool set_palette(const std::string& v, Options& o, std::string& problem) {
    if (host::set_player_setting(o.player, "palette", v, problem)) return true;
    // The text from set_player_setting follows the quoted word, so it has to read as the rest of a
    // sentence.
    problem = quoted_word(v) + " " + problem;
    return false;
}

bool set_snap(const std::string& v, Options& o, std::string& problem) {
    // The first colon splits the value, so the file name may hold more of them: "120:a:b.png"
    // means retrace 120 and the file "a:b.png". A value with no colon, or with nothing after it,
    // is refused.
    const auto colon = v.find(':');
    unsigned long n = 0;
    if (colon == std::string::npos || colon + 1 >= v.size()) {
        problem = quoted_word(v) + " is not N:FILE";
        return false;
    }
    if (!number(v.substr(0, colon), 1, max_frames, n, problem)) return false;
    // Appends where the other setters overwrite, which is what makes the option repeatable.
    o.snaps.push_back({static_cast<uint32_t>(n), v.substr(colon + 1)});
    return true;
}

bool set_video(const std::string& v, Options& o, std::string& problem) {
    // Checked before the name is stored, so the parse fails at once when video cannot be made,
    // whatever the file.
    if (!video_available()) {
        problem = video_unavailable_reason();
        return false;
    }
    o.video_file = v;
    return true;
}

// The options whose value is a file name, kept as given.
template <std::string Options::*file>
bool set_file(const std::string& v, Options& o, std::string&) {
    // The member is a template argument, so each instantiation is a plain function with the
    // signature a row's set needs. It cannot fail and leaves the problem text alone.
    o.*file = v;
    return true;
}

// Where the command line's word that it gave an option is kept.
template <bool Options::Given::*given> bool& given_in(Options& o) {
    // Returned by reference, because Parser::note writes true through it.
    return o.given.*given;
}

// This mark sits directly in Options and not in Options::Given, so the given_in template cannot
// reach it.
bool& card_given(Options& o) {
    return o.card_given;
}

constexpr OptionKind switch_pair = OptionKind::switch_pair, valued = OptionKind::value;
constexpr OptionPart verify_too = OptionPart::verify_too, shown = OptionPart::shown;

// Parser uses a row's pointers without testing them: a row of kind value must have set, and a row
// of another kind must have flag. A null given is allowed. Row order is the order of the help
// text, and a row without help may be described in a neighbour's line, as --video is in that of
// --wav.
constexpr OptionRow options[] = {
    {.name = "--fullscreen",
     .other = "--window",
     .kind = switch_pair,
     .flag = &Options::fullscreen,
     .given = given_in<&Options::Given::fullscreen>,
     .setting = "fullscreen",
     .heading = "Window, remembered in $XDG_CONFIG_HOME/glouto/glouto.conf (--no-config: not):",
     .help = "  --fullscreen, --window   start fullscreen or not (Alt+Enter or F11 toggles)"},
    {.name = "--scale",
     .kind = valued,
     .set = set_scale,
     .given = given_in<&Options::Given::scale>,
     .setting = "scale",
     .help = "  --scale N                window of N times 320 x 240 (1..16), or what fits"},
    {.name = "--no-aspect",
     .other = "--aspect",
     .kind = switch_pair,
     .flag = &Options::no_aspect,
     .given = given_in<&Options::Given::aspect>,
     .setting = "aspect",
     .setting_says_off = true,
     .help = "  --no-aspect, --aspect    square pixels, or the 4:3 picture (the default)"},
    {.name = "--integer-scale",
     .other = "--no-integer-scale",
     .kind = switch_pair,
     .flag = &Options::integer_scale,
     .given = given_in<&Options::Given::integer_scale>,
     .setting = "integer-scale",
     .help = "  --integer-scale, --no-integer-scale      every pixel one whole block, or not"},
    {.name = "--pause-unfocused",
     .other = "--no-pause-unfocused",
     .kind = switch_pair,
     .flag = &Options::pause_unfocused,
     .given = given_in<&Options::Given::pause_unfocused>,
     .setting = "pause-unfocused",
     .help = "  --pause-unfocused, --no-pause-unfocused  freeze while the window is unfocused"},
    {.name = "--nosound",
     .flag = &Options::nosound,
     .heading = "Sound, testing and replays (FILE -: standard input to read, output to write):",
     .help = "  --nosound, q             no sound card; --palette NAME: the colours shown"},
    {.name = "--card",
     .kind = valued,
     .set = set_card,
     .given = card_given,
     .setting = "card",
     .help = "  --card SETTINGS          the card's settings, as BLASTER (\"A220 I5 D1\")"},
    {.name = "--wav",
     .kind = valued,
     .set = set_file<&Options::wav_file>,
     .help = "  --wav FILE, --video FILE the card's sound as a WAV, the run as a WebM video"},
    {.name = "--video", .kind = valued, .set = set_video},
    {.name = "--palette",
     .kind = valued,
     .set = set_palette,
     .given = given_in<&Options::Given::palette>,
     .setting = "palette"},
    {.name = "--headless",
     .part = verify_too,
     .flag = &Options::headless,
     .help = "  --headless, --frames N   no window nor audio, full speed; leave after retrace N"},
    {.name = "--frames", .kind = valued, .part = verify_too, .set = set_frames},
    {.name = "--script",
     .kind = valued,
     .set = set_file<&Options::script_file>,
     .help = "  --script FILE            input events from FILE, added to live input"},
    {.name = "--record",
     .kind = valued,
     .set = set_file<&Options::record_file>,
     .help = "  --record FILE            write every input event with its frame to FILE"},
    {.name = "--play",
     .kind = valued,
     .set = set_file<&Options::play_file>,
     .help = "  --play FILE              watch FILE: Space, arrows, Home, -, +; Enter plays on\n"
             "                           from there, Escape leaves the program"},
    {.name = "--start-at",
     .kind = valued,
     .set = set_start_at,
     .help = "  --start-at N, --continue FILE   watch from retrace N; replay FILE, then play"},
    {.name = "--continue", .kind = valued, .set = set_file<&Options::continue_file>},
    {.name = "--snap",
     .kind = valued,
     .set = set_snap,
     .help = "  --snap N:FILE, --trace FILE  PNG of retrace N (repeatable); game state as JSON"},
    {.name = "--trace", .kind = valued, .set = set_file<&Options::trace_file>},
    {.name = "--scores",
     .part = shown,
     .flag = &Options::show_scores,
     .help = "  --scores, --verify FILE  the kept best games; the games a recording proves"},
    {.name = "--verify", .kind = valued, .part = shown, .set = set_file<&Options::verify_file>},
    {.name = "--no-config", .part = verify_too, .flag = &Options::no_config},
    {.name = "--help", .other = "-h", .part = shown, .flag = &Options::show_help},
    {.name = "--version", .part = shown, .flag = &Options::show_version},
};

constexpr const char* help_opening =
    "Usage: glouto [q] [options]      (--help: this text; --version: the version)\n"
    "GLOUTO, the maze-chase arcade game. Space plays, Escape leaves; F12: screenshot.\n"
    "In play the arrows steer, or the keys where a US keyboard has A, Z, comma and\n"
    "full stop (up, down, left, right; Q, W, ; and : on a French keyboard). P pauses,\n"
    "S mutes, Escape gives up the game. Title: C settings, J joystick, I info.\n"
    "Gamepad: Start is Space, Back is Escape, Y is J; once set up, the stick steers.\n";

// One pass over the words. The index i is shared: value() moves it past a word taken as a value,
// so run() does not read that word again as an option. The object is built by position in
// parse_command_line, so the order of the first five members matters, and out and error must
// outlive it.
struct Parser {
    int argc;
    const char* const* argv;
    int i = 1;
    Options& out;
    std::string& error;
    bool run_given = false;        // an option (or q) that sets up a run
    bool verify_too_given = false; // an option of the run --verify makes as well

    // Returns false so that a caller can store the message and leave in one statement.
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
            // Steps onto the value; the loop in run() then steps past it.
            v = argv[++i];
        } else {
            return fail("option " + name + " needs a value");
        }
        // Catches both "--wav=" and an empty word after the option.
        if (v.empty()) return fail("option " + name + " needs a value");
        // Finds a forgotten value: "--wav --headless" is an error instead of a file called
        // "--headless". A lone "-" passes, as it stands for standard input or output.
        if (v.compare(0, option_mark.size(), option_mark) == 0) {
            return fail("option " + name + " needs a value, not " + quoted_word(v) +
                        " (values never begin with --)");
        }
        return true;
    }

    // A word that is not an option: the game's own argument, q, before any other such word
    // (whatever options come first), or bad usage.
    bool word(const std::string& arg) {
        // Only the first letter is tested and the whole word is kept. A second such word fails,
        // because game_args is no longer empty.
        if (out.game_args.empty() && !arg.empty() && arg[0] == quiet_letter) {
            out.game_args.push_back(arg);
            run_given = true;
            return true;
        }
        return fail("unexpected word " + quoted_word(arg) + " (options begin with --; see --help)");
    }

    void note(const OptionRow& row) {
        // Both marks stay set once raised. Options whose part is shown raise neither, so they
        // never count against --scores or --verify here.
        run_given = run_given || row.part == OptionPart::run;
        verify_too_given = verify_too_given || row.part == OptionPart::verify_too;
        // Records that the option was named, not its value: --window leaves fullscreen false but
        // still marks it as given.
        if (row.given != nullptr) row.given(out) = true;
    }

    void flag(const OptionRow& row, const std::string& name) {
        // In a switch pair the first spelling sets true and the other false, so --window clears
        // fullscreen. A plain flag is true under either spelling, which is why -h works like
        // --help. When a pair is repeated, the last one wins.
        out.*row.flag = row.kind == OptionKind::flag || name == row.name;
        note(row);
    }

    bool with_value(const OptionRow& row, const std::string& name, const std::string& v) {
        std::string problem;
        // The row is noted only after its setter has accepted the value.
        if (!row.set(v, out, problem)) return fail("option " + name + ": " + problem);
        note(row);
        return true;
    }

    bool run() {
        for (; i < argc; ++i) {
            const std::string arg = argv[i];
            // An empty word or a lone "-" is too short to be an option and goes to word(), as does
            // anything without a leading dash.
            if (arg.size() < 2 || arg[0] != '-') {
                if (!word(arg)) return false;
                continue;
            }
            const auto eq = arg.find('=');
            // Cuts at the first "=", so "--snap=5:a=b.png" gives the name --snap and the value
            // "5:a=b.png". Without one, eq is npos and substr returns the whole word.
            const std::string name = arg.substr(0, eq);
            // Kept apart from the text, so that "--wav=" is seen as an empty value and does not
            // take the next word.
            const bool has_inline = eq != std::string::npos;
            const std::string inline_value = has_inline ? arg.substr(eq + 1) : "";
            const OptionRow* row = find_option(name);
            if (row == nullptr) return fail("unknown option " + printable(name) + " (see --help)");
            if (row->kind != OptionKind::value) {
                if (has_inline) return fail("option " + name + " takes no value");
                flag(*row, name);
                continue;
            }
            std::string v;
            if (!value(name, inline_value, has_inline, v) || !with_value(*row, name, v))
                return false;
        }
        return true;
    }
};

// --scores takes no other option; --verify none that sets up a run, --frames, --headless and
// --no-config aside.
bool check_scores_options(const Options& o, const Parser& p, std::string& error) {
    // Needs its own test of verify_file, since --verify is a shown option and raises neither mark.
    if (!o.show_scores || (!p.run_given && !p.verify_too_given && o.verify_file.empty()))
        return true;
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

bool check_verify_options(const Options& o, const Parser& p, std::string& error) {
    // The options --verify shares with a run raise verify_too_given instead of run_given, so
    // "--verify FILE --frames 100" passes while adding q fails.
    if (o.verify_file.empty() || !p.run_given) return true;
    error = "option --verify takes no other option but --frames, --headless and --no-config";
    return false;
}

} // namespace

std::span<const OptionRow> option_table() {
    return options;
}

// Matches either spelling, so a caller that must tell them apart compares the name again, as
// Parser::flag does. The pointer leads into the constant table and stays valid; an unknown name
// gives null.
const OptionRow* find_option(const std::string& name) {
    for (const OptionRow& row : options) {
        if (name == row.name || (row.other != nullptr && name == row.other)) return &row;
    }
    return nullptr;
}

bool parse_command_line(int argc, const char* const* argv, Options& out, std::string& error) {
    // Starts from the defaults, so nothing from an earlier parse survives. After a failure, out
    // holds whatever was read before it.
    out = Options{};
    // The index starts at 1 to skip the program's name.
    Parser parser{argc, argv, 1, out, error};
    // The checks run only after the whole line has been read, so the order of the options does not
    // affect them. The first to fail supplies the message: --scores with --verify gets the one
    // about --scores.
    return parser.run() && check_scores_options(out, parser, error) &&
           check_verify_options(out, parser, error) && check_replay_options(out, error);
}

host::WindowOptions window_options(const Options& o) {
    host::WindowOptions w;
    w.fullscreen = o.fullscreen;
    w.scale = o.scale;
    w.no_aspect = o.no_aspect;
    w.integer_scale = o.integer_scale;
    w.pause_unfocused = o.pause_unfocused;
    // The limit from --frames reaches the window under this other name.
    w.last_retrace = o.frames;
    return w;
}

std::string help_text() {
    std::string text = help_opening;
    for (const OptionRow& row : options) {
        // A heading goes above the help of the row that carries it, so it opens a group that lasts
        // until the next heading.
        if (row.heading != nullptr) text += std::string(row.heading) + "\n";
        if (row.help != nullptr) text += std::string(row.help) + "\n";
    }
    return text;
}

} // namespace session
