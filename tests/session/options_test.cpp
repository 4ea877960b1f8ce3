#include <gtest/gtest.h>

#include <set>

#include "session/options/options.h"

namespace {

// The vector is taken by value, so adding the program name does not alter the caller's table. The
// parser gets the count that includes this name: two arguments make an argc of 3.
bool parse(std::vector<const char*> args, session::Options& o, std::string& error) {
    args.insert(args.begin(), "glouto");
    return session::parse_command_line(static_cast<int>(args.size()), args.data(), o, error);
}

// Values are given in both spellings, as the next word (--frames 12) and after an equals sign
// (--script=s.txt), and --snap comes once in each.
TEST(Options, EveryOption) {
    session::Options o;
    std::string error;
    ASSERT_TRUE(parse({"q",
                       "--headless",
                       "--frames",
                       "12",
                       "--script=s.txt",
                       "--record",
                       "r.txt",
                       "--play",
                       "p.txt",
                       "--snap",
                       "5:a.png",
                       "--snap=6:b.png",
                       "--wav",
                       "w.wav",
                       "--trace",
                       "t.jsonl",
                       "--nosound",
                       "--fullscreen",
                       "--scale",
                       "2",
                       "--no-aspect",
                       "--integer-scale",
                       "--pause-unfocused"},
                      o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 12u);
    EXPECT_EQ(o.script_file, "s.txt");
    EXPECT_EQ(o.record_file, "r.txt");
    EXPECT_EQ(o.play_file, "p.txt");
    // Repeated --snap options add up instead of replacing each other. The size is asserted first
    // because the next lines index the list.
    ASSERT_EQ(o.snaps.size(), 2u);
    // The second snap is checked since it shows both the order of the list and the split at the
    // colon: 6:b.png gives retrace 6 and file b.png.
    EXPECT_EQ(o.snaps[1].retrace, 6u);
    EXPECT_EQ(o.snaps[1].file, "b.png");
    EXPECT_EQ(o.wav_file, "w.wav");
    EXPECT_EQ(o.trace_file, "t.jsonl");
    EXPECT_TRUE(o.nosound && o.fullscreen && o.no_aspect && o.integer_scale && o.pause_unfocused);
    EXPECT_EQ(o.scale, 2);
    // Only the game's own word arrives here; neither the program name nor an option's value may
    // slip in.
    ASSERT_EQ(o.game_args.size(), 1u);
    EXPECT_EQ(o.game_args[0], "q");
}

// Both options write the same field, so their order decides.
TEST(Options, WindowAfterFullscreenWins) {
    session::Options o;
    std::string error;
    ASSERT_TRUE(parse({"--fullscreen", "--window"}, o, error));
    EXPECT_FALSE(o.fullscreen);
}

// Each row holds a command line and the whole message it must give. Control and non-ASCII bytes
// appear as \x and two upper-case hex digits, a newline as \x0A. The long option has 38
// characters: the first 32 are shown, then three dots. Numbers must be digits to the end and
// within range, so 12x is refused and -1 does not wrap round to 4294967295.
TEST(Options, BadUsageNamesTheOption) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus (see --help)"},
        // What the user typed stays on the one line of the message, and is cut when long.
        {{"--bo\ngus\x01\xE9"}, "unknown option --bo\\x0Agus\\x01\\xE9 (see --help)"},
        {{"--abcdefghijklmnopqrstuvwxyz0123456789"},
         "unknown option --abcdefghijklmnopqrstuvwxyz0123... (see --help)"},
        {{"--frames"}, "option --frames needs a value"},
        {{"--frames", "0"}, "option --frames: '0' is not a number from 1 to 4294967295"},
        {{"--frames", "-1"}, "option --frames: '-1' is not a number from 1 to 4294967295"},
        {{"--frames=12x"}, "option --frames: '12x' is not a number from 1 to 4294967295"},
        {{"--scale", "17"}, "option --scale: '17' is not a number from 1 to 16"},
        {{"--snap", "12"}, "option --snap: '12' is not N:FILE"},
        {{"--snap", "x:a.png"}, "option --snap: 'x' is not a number from 1 to 4294967295"},
        {{"--snap", "3:"}, "option --snap: '3:' is not N:FILE"},
        {{"--trace="}, "option --trace needs a value"},
        {{"--headless=1"}, "option --headless takes no value"},
        // A value never begins with --: the option before it lacks its value.
        {{"--trace", "--headless", "--frames", "5"},
         "option --trace needs a value, not '--headless' (values never begin with --)"},
        {{"--record=--x"}, "option --record needs a value, not '--x' (values never begin with --)"},
        {{"--frames", "--5"},
         "option --frames needs a value, not '--5' (values never begin with --)"},
        // A word that is not an option, other than the game's leading q.
        {{"fullscreen"}, "unexpected word 'fullscreen' (options begin with --; see --help)"},
        {{"q", "q"}, "unexpected word 'q' (options begin with --; see --help)"},
        {{"--headless", "-"}, "unexpected word '-' (options begin with --; see --help)"},
        {{""}, "unexpected word '' (options begin with --; see --help)"},
    };
    for (const Case& c : cases) {
        // New for each row, so that neither a value nor a message from the row before can make
        // this one pass.
        session::Options o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error));
        EXPECT_EQ(error, c.message);
    }
}

// What may look like the cases above but is not: a file named through its folder, standard
// output, a single dash before a number, and q after the options.
TEST(Options, ValuesAndTheGameWordThatAreNoBadUsage) {
    session::Options o;
    std::string error;
    // A lone dash is accepted here as the value of --wav, while the table above refuses it as a
    // word of its own.
    ASSERT_TRUE(parse({"--headless", "q", "--trace", "./--headless", "--wav", "-"}, o, error))
        << error;
    EXPECT_EQ(o.trace_file, "./--headless");
    EXPECT_EQ(o.wav_file, "-");
    ASSERT_EQ(o.game_args.size(), 1u);
    EXPECT_EQ(o.game_args[0], "q");
    // With one dash, -5 is taken as the value and then fails as a number; --5 in the table above
    // is refused earlier, as no value at all. The two messages tell these paths apart.
    EXPECT_FALSE(parse({"--frames", "-5"}, o, error));
    EXPECT_EQ(error, "option --frames: '-5' is not a number from 1 to 4294967295");
}

// A row the parser or the settings file would trip on: a name that another row hides, a value
// option with nothing to set, a yes/no option with nothing to say it to, a setting whose command
// line word would not be kept.
TEST(Options, EveryRowOfTheTableIsWhole) {
    std::set<std::string> names, settings;
    for (const session::OptionRow& row : session::option_table()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        const bool valued = row.kind == session::OptionKind::value;
        EXPECT_EQ(row.set != nullptr, valued) << row.name;
        EXPECT_EQ(row.flag != nullptr, !valued) << row.name;
        const bool both = row.kind == session::OptionKind::switch_pair;
        EXPECT_TRUE(!both || row.other != nullptr) << row.name;
        EXPECT_TRUE(row.other == nullptr || names.insert(row.other).second) << row.other;
        if (row.setting == nullptr) continue;
        EXPECT_TRUE(settings.insert(row.setting).second) << row.setting;
        EXPECT_NE(row.given, nullptr) << row.name;
        EXPECT_NE(row.kind, session::OptionKind::flag) << row.name;
    }
}

TEST(Options, HelpListsEveryOption) {
    const std::string help = session::help_text();
    for (const session::OptionRow& row : session::option_table()) {
        EXPECT_NE(help.find(row.name), std::string::npos) << row.name;
        EXPECT_TRUE(row.other == nullptr || help.find(row.other) != std::string::npos) << row.name;
    }
    int lines = 0;
    for (char c : help) lines += c == '\n';
    EXPECT_LE(lines, 24); // one screen
}

} // namespace

namespace {

// Each yes/no option of the window has both forms; the last one given counts, and either marks
// the option as given so that the settings file does not override it.
TEST(Options, WindowSwitchesAndWhatWasGiven) {
    using Given = session::Options::Given;
    // Pointers to members let one loop check four pairs of fields. The on form is the one that
    // makes the field true, so for the aspect it is --no-aspect, while the mark it sets is called
    // aspect.
    struct Case {
        const char* on;
        const char* off;
        bool session::Options::*value;
        bool Given::*given;
    } cases[] = {
        {"--fullscreen", "--window", &session::Options::fullscreen, &Given::fullscreen},
        {"--no-aspect", "--aspect", &session::Options::no_aspect, &Given::aspect},
        {"--integer-scale", "--no-integer-scale", &session::Options::integer_scale,
         &Given::integer_scale},
        {"--pause-unfocused", "--no-pause-unfocused", &session::Options::pause_unfocused,
         &Given::pause_unfocused},
    };
    for (const Case& c : cases) {
        session::Options o;
        std::string error;
        // An empty command line leaves both the value and its mark false; without this check, a
        // mark that was set from the start would go unnoticed below.
        ASSERT_TRUE(parse({}, o, error));
        EXPECT_FALSE(o.*c.value || o.given.*c.given) << c.on;
        ASSERT_TRUE(parse({c.on}, o, error));
        EXPECT_TRUE(o.*c.value && o.given.*c.given) << c.on;
        // The off form comes last and clears the value, but the mark must stay: an explicit
        // --window is a choice too, and not the same as saying nothing.
        ASSERT_TRUE(parse({c.on, c.off}, o, error));
        EXPECT_TRUE(!(o.*c.value) && o.given.*c.given) << c.off;
    }
    session::Options o;
    std::string error;
    // Options outside the on/off pairs leave marks as well: --scale in given, --card in a field of
    // its own.
    ASSERT_TRUE(parse({"--scale", "4", "--card", "A240 I7 D3", "--no-config"}, o, error));
    EXPECT_TRUE(o.given.scale && o.card_given && o.no_config);
    // Giving other options must not mark this one.
    EXPECT_FALSE(o.given.fullscreen);
}

} // namespace
