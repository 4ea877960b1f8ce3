/*
 * Checks on plain strings how settings text is read, how changes are written into it and where the
 * settings file is looked for; no settings file is opened. Text goes through apply_settings into
 * an Options that parse_command_line has already filled, and that order matters, because what the
 * command line gave must survive the file. Complaints come back as strings in a vector held by the
 * test, with the "f.conf" passed in used only as the name they start with. settings_with takes the
 * old text and a set of changes and returns the new text, which one test feeds back through
 * apply_settings. The path test works through the process's environment and has to put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "session/options/settings.h"

namespace {

// Takes the arguments by value so that the program's name can be put in front, where argv has it.
// The check is an EXPECT because an ASSERT cannot leave a function that returns a value; after a
// refused command line the test goes on with the Options as they are.
session::Options parsed(std::vector<const char*> args) {
    args.insert(args.begin(), "glouto");
    session::Options o;
    std::string error;
    EXPECT_TRUE(session::parse_command_line(static_cast<int>(args.size()), args.data(), o, error))
        << error;
    return o;
}

TEST(Settings, FileSetsTheWindowAndTheCard) {
    session::Options o = parsed({});
    std::vector<std::string> warnings;
    // Each line bends the format a little: blanks before the name, none around the '=', a second
    // '#' inside a comment, one CRLF among LF ends, quotes around a value that holds blanks, and
    // an empty line. None of these may cost a warning.
    session::apply_settings("# mine\n"
                            "fullscreen = yes\n"
                            "  scale=5   # not too big # nor small\n"
                            "aspect = no\r\n"
                            "integer-scale = yes\n"
                            "pause-unfocused = yes\n"
                            "card = \"A240 I7 D3\"\n"
                            "\n",
                            "f.conf", o, warnings);
    // front() on an empty vector would be undefined, but the streamed message is evaluated only
    // when the check fails, and then there is a first warning.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.scale, 5);
    // The setting is stored the other way round: "aspect = no" in the file becomes no_aspect =
    // true.
    EXPECT_TRUE(o.no_aspect);
    EXPECT_TRUE(o.integer_scale);
    EXPECT_TRUE(o.pause_unfocused);
    // The digits after the A are hexadecimal, so A240 is port 0x240, which is 576 in decimal.
    EXPECT_EQ(o.card.port, 0x240);
    EXPECT_EQ(o.card.irq, 7);
    EXPECT_EQ(o.card.dma, 3);
}

TEST(Settings, TheCommandLineWins) {
    const std::string file = "fullscreen = yes\nscale = 5\naspect = no\ninteger-scale = yes\n"
                             "pause-unfocused = yes\ncard = A240 I7 D3\n";
    // Every option here contradicts the file's line for the same setting. --window asks for what
    // fullscreen is by default anyway, so comparing values could not tell that it was given; that
    // has to be remembered apart from the value, or the file's "fullscreen = yes" would win.
    session::Options o = parsed({"--window", "--scale", "2", "--aspect", "--no-integer-scale",
                                 "--no-pause-unfocused", "--card", "A220 I5 D1"});
    std::vector<std::string> warnings;
    session::apply_settings(file, "f.conf", o, warnings);
    EXPECT_FALSE(o.fullscreen);
    EXPECT_EQ(o.scale, 2);
    EXPECT_FALSE(o.no_aspect);
    EXPECT_FALSE(o.integer_scale);
    EXPECT_FALSE(o.pause_unfocused);
    EXPECT_EQ(o.card.port, 0x220);

    // And the other way round: what the file turns off, the command line turns on.
    o = parsed({"--fullscreen", "--no-aspect", "--integer-scale", "--pause-unfocused"});
    session::apply_settings("fullscreen = no\naspect = yes\ninteger-scale = no\n"
                            "pause-unfocused = no\n",
                            "f.conf", o, warnings);
    EXPECT_TRUE(o.fullscreen && o.no_aspect && o.integer_scale && o.pause_unfocused);
    // A well-formed line that loses to the command line is dropped silently; only malformed ones
    // are reported.
    EXPECT_TRUE(warnings.empty());
}

TEST(Settings, MalformedLinesAreWarnedAboutAndIgnored) {
    struct Case {
        const char* line;
        const char* warning;
    } cases[] = {
        {"fullscreen", "f.conf:2: 'fullscreen' is not name = value; ignored"},
        {"= yes", "f.conf:2: '= yes' is not name = value; ignored"},
        {"fullscreen = maybe", "f.conf:2: 'maybe' is not yes or no; ignored"},
        {"fullscreen = YES", "f.conf:2: 'YES' is not yes or no; ignored"},
        {"scale = 0", "f.conf:2: '0' is not a number from 1 to 16; ignored"},
        {"scale = 17", "f.conf:2: '17' is not a number from 1 to 16; ignored"},
        {"scale = 3x", "f.conf:2: '3x' is not a number from 1 to 16; ignored"},
        {"scale =", "f.conf:2: '' is not a number from 1 to 16; ignored"},
        {"card = A999 I5 D1", "f.conf:2: 'A999 I5 D1' is not card settings like \"A220 I5 D1\"; "
                              "ignored"},
        {"colour = yes", "f.conf:2: 'colour' is not a setting; ignored"},
        {"headless = yes", "f.conf:2: 'headless' is not a setting; ignored"},
    };
    for (const Case& c : cases) {
        session::Options o = parsed({});
        std::vector<std::string> warnings;
        // The lines around the bad one still count.
        session::apply_settings(std::string("scale = 2\n") + c.line + "\ninteger-scale = yes\n",
                                "f.conf", o, warnings);
        // An ASSERT, since warnings[0] below needs an element to be there.
        ASSERT_EQ(warnings.size(), 1u) << c.line;
        EXPECT_EQ(warnings[0], c.warning);
        // A refused value is neither clamped nor reset to the default: after "scale = 2", both
        // "scale = 0" and "scale = 17" leave the 2 of the line before.
        EXPECT_EQ(o.scale, 2) << c.line;
        EXPECT_TRUE(o.integer_scale) << c.line;
        EXPECT_FALSE(o.fullscreen) << c.line;
        EXPECT_EQ(o.card.port, 0x220) << c.line;
    }
}

// The player's keys, buttons and assists: each good line sets its setting; a bad one gets one
// line and keeps the default, and a key already given keeps its first owner.
TEST(Settings, PlayerSettingsAreReadAndBadOnesKeepTheDefault) {
    session::Options o = parsed({});
    std::vector<std::string> warnings;
    // Five of the thirteen lines are good. A refused line also leaves an earlier good one alone:
    // volume stays 40 after the 140, speed stays 50 after the 40, and w stays with key.up when
    // key.down asks for it.
    session::apply_settings("key.up = w\n"
                            "key.down = w\n"
                            "key.left = leftarrow\n"
                            "key.pause = f1\n"
                            "pad.fire = b\n"
                            "pad.start = b\n"
                            "pad.back = trigger\n"
                            "volume = 40\n"
                            "volume = 140\n"
                            "speed = 50\n"
                            "speed = 40\n"
                            "palette = tritanopia\n"
                            "palette = sepia\n",
                            "f.conf", o, warnings);
    const std::vector<std::string> expected = {
        "f.conf:2: 'w' is already key.up; ignored",
        "f.conf:3: 'leftarrow' is not a key; ignored",
        "f.conf:4: 'f1' is kept by the window; ignored",
        "f.conf:6: 'b' is already pad.fire; ignored",
        "f.conf:7: 'trigger' is not a pad button; ignored",
        "f.conf:9: '140' is not a volume from 0 to 100; ignored",
        "f.conf:11: '40' is not a speed of 100, 75 or 50; ignored",
        "f.conf:13: 'sepia' is not a palette of game, deuteranopia, protanopia, tritanopia or "
        "contrast; ignored",
    };
    // Comparing the whole list also checks that the warnings come in the order of the lines and
    // that the good lines gave none.
    EXPECT_EQ(warnings, expected);
    // Starts from the defaults and gets just the five good settings, so the comparison of the
    // whole struct shows it if a refused line changed something else.
    host::PlayerSettings want;
    std::string problem;
    // The first pair is spelled out so that the list's element type can be deduced; the bare
    // braces after it convert to that type.
    for (const auto& [name, value] : {std::pair{"key.up", "w"},
                                      {"pad.fire", "b"},
                                      {"volume", "40"},
                                      {"speed", "50"},
                                      {"palette", "tritanopia"}})
        ASSERT_TRUE(host::set_player_setting(want, name, value, problem)) << name;
    EXPECT_EQ(o.player, want);

    // --palette wins over the file's, whose line is still checked.
    o = parsed({"--palette", "contrast"});
    warnings.clear();
    session::apply_settings("palette = protanopia\npalette = none\n", "f.conf", o, warnings);
    EXPECT_EQ(o.player.palette, host::Palette::contrast);
    EXPECT_TRUE(o.given.palette);
    // The one warning is for "none", which is not a palette; protanopia is valid and gives way
    // without a word.
    ASSERT_EQ(warnings.size(), 1u);
}

TEST(Settings, WritingBackKeepsTheOtherLines) {
    // Empty braces mean that the setting did not change and its line is not to be touched: full
    // carries only fullscreen, scale_2 only the scale, player only two named settings.
    const host::WindowChanges nothing, windowed_3{false, 3, {}}, full_4{true, 4, {}},
        full_5{true, 5, {}}, windowed_2{false, 2, {}}, full{true, {}, {}}, scale_2{{}, 2, {}},
        player{{}, {}, {{"key.up", "i"}, {"speed", "50"}}};
    struct Case {
        const char* before;
        host::WindowChanges changes;
        const char* after;
    } cases[] = {
        {"", windowed_3, "fullscreen = no\nscale = 3\n"},
        {"# my settings\ncard = A240 I7 D3\n\naspect = no\n", full_4,
         "# my settings\ncard = A240 I7 D3\n\naspect = no\nfullscreen = yes\nscale = 4\n"},
        {"scale = 2  # for the laptop\nfullscreen=no\nbogus line\n", full_5,
         "scale = 5  # for the laptop\nfullscreen = yes\nbogus line\n"},
        // The first '#' starts the comment: every '#' after it is the comment's own.
        {"scale = 2  # laptop # 2x\nfullscreen = no #\n",
         {false, 5, {}},
         "scale = 5  # laptop # 2x\nfullscreen = no  #\n"},
        // A line of the name with a bad value is put right; one without a line end gets one.
        {"scale = 99\ninteger-scale = yes", windowed_2,
         "scale = 2\ninteger-scale = yes\nfullscreen = no\n"},
        // Only what changed is written.
        {"scale = 7\nfullscreen = no\n", full, "scale = 7\nfullscreen = yes\n"},
        {"scale = 7\nfullscreen = yes\n", scale_2, "scale = 2\nfullscreen = yes\n"},
        {"", full, "fullscreen = yes\n"},
        {"scale = 7", nothing, "scale = 7"},
        // The settings screen's changes of the player's settings: a line of the name gets the
        // new value (its comment kept), a missing one is added, the others stay.
        {"# keys\nkey.up = w  # left hand\nvolume = 30\n", player,
         "# keys\nkey.up = i  # left hand\nvolume = 30\nspeed = 50\n"},
        {"key.up=w\r\n", player, "key.up = i\r\nspeed = 50\r\n"},
    };
    // A changed setting is rewritten in its own line as "name = value", with two blanks before a
    // kept comment: "fullscreen=no" becomes "fullscreen = yes", and "fullscreen = no #" becomes
    // "fullscreen = no  #" though its value is the same. Settings without a line are added at the
    // end, fullscreen before scale. Lines that mean nothing, such as "bogus line", stay, and with
    // no changes the text comes back exactly, even without a last line end.
    for (const Case& c : cases) {
        EXPECT_EQ(session::settings_with(c.before, c.changes), c.after) << c.before;
    }
}

// The file's line ends and byte order mark: read as a plain file of lines, and written back as
// they were, lines added in the file's own ends.
TEST(Settings, LineEndsAndAByteOrderMarkAreReadAndKept) {
    // The mark is joined to the text with + because in one literal the 'a' of "aspect" would be
    // taken as another digit of the \xBF escape.
    const std::string bom = "\xEF\xBB\xBF";
    // An added line follows the file: in the mixed case it ends in CRLF like the first line,
    // although the last one ends in CR. A text with no line end at all gets LF.
    struct Case {
        const char* what;
        std::string before;
        std::string after; // with fullscreen = yes and scale = 2 written back
    } cases[] = {
        {"LF", "aspect = no\nscale = 5\n", "aspect = no\nscale = 2\nfullscreen = yes\n"},
        {"CRLF", "aspect = no\r\nscale = 5\r\n",
         "aspect = no\r\nscale = 2\r\nfullscreen = yes\r\n"},
        {"CR", "aspect = no\rscale = 5\r", "aspect = no\rscale = 2\rfullscreen = yes\r"},
        {"CRLF, no end at the last line", "aspect = no\r\nscale = 5",
         "aspect = no\r\nscale = 2\r\nfullscreen = yes\r\n"},
        {"CR, no end at the last line", "aspect = no\rinteger-scale = yes",
         "aspect = no\rinteger-scale = yes\rfullscreen = yes\rscale = 2\r"},
        {"mixed: each line keeps its end", "aspect = no\r\nscale = 5\ninteger-scale = yes\r",
         "aspect = no\r\nscale = 2\ninteger-scale = yes\rfullscreen = yes\r\n"},
        {"a byte order mark", bom + "aspect = no\nscale = 5\n",
         bom + "aspect = no\nscale = 2\nfullscreen = yes\n"},
        {"a byte order mark and CRLF", bom + "aspect = no\r\n",
         bom + "aspect = no\r\nfullscreen = yes\r\nscale = 2\r\n"},
        {"a byte order mark and one line", bom + "aspect = no",
         bom + "aspect = no\nfullscreen = yes\nscale = 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session::Options o = parsed({});
        std::vector<std::string> warnings;
        session::apply_settings(c.before, "f.conf", o, warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        // "aspect = no" is the first line of every case, so a byte order mark taken as part of the
        // name would show here and as a warning.
        EXPECT_TRUE(o.no_aspect);
        const std::string after = session::settings_with(c.before, {true, 2, {}});
        EXPECT_EQ(after, c.after);
        // And what is written reads back as what was meant, again without a warning.
        o = parsed({});
        // Read into fresh Options, so the values checked below can come only from the written
        // text.
        session::apply_settings(after, "f.conf", o, warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        EXPECT_TRUE(o.fullscreen);
        EXPECT_EQ(o.scale, 2);
    }
    // Lines are counted as the file's ends make them.
    session::Options o = parsed({});
    std::vector<std::string> warnings;
    session::apply_settings(bom + "scale = 2\rbogus\r\n", "f.conf", o, warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "f.conf:2: 'bogus' is not name = value; ignored");
}

// Where the file is: XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
TEST(Settings, Path) {
    // Copied into strings, because the pointers from getenv may not outlive the setenv and
    // unsetenv calls below.
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const std::string home = std::getenv("HOME");
    // nullptr stands for a variable that is not set, "" for one that is set but empty; both count
    // as not given. With neither a usable config folder nor a home the path is empty.
    struct Case {
        const char* config;
        const char* home;
        const char* path;
    } cases[] = {
        {"/c", "/h", "/c/glouto/glouto.conf"},
        {nullptr, "/h", "/h/.config/glouto/glouto.conf"},
        {"", "/h", "/h/.config/glouto/glouto.conf"},
        {"relative", "/h", "/h/.config/glouto/glouto.conf"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        // An EXPECT, so that a failed case still reaches the lines that restore the environment.
        EXPECT_EQ(session::settings_path(), c.path);
    }
    // The environment belongs to the whole process, so tests that run after this one would
    // otherwise see the last case's values.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
}

} // namespace
