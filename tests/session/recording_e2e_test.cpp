// Recordings carry the settings that change the game's course, so that a replay gives the same
// game on any machine, and the command line may not say otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

// The game that most tests here record. The macro is made a std::string first, because two C
// strings cannot be joined with +.
const std::string script = std::string(GLOUTO_TEST_DATA) + "/round_start_game.txt";

// Without a newline, find gives npos and substr returns the whole text, so a file of one
// unfinished line works too.
std::string first_line(const std::string& path) {
    const std::string text = e2e::read_file(path);
    return text.substr(0, text.find('\n'));
}

// The environment entry BLASTER takes the variable away, and the line then shows the card's own
// settings; BLASTER= leaves it set but empty, and the line shows an empty string. A host's value
// is recorded as it stands, with its double space and its T6. The word q gives the same line as
// --nosound.
TEST(Recording, BeginsWithTheSettingsOfTheRun) {
    struct Case {
        const char* what;
        std::vector<std::string> args, env;
        std::string line;
    } cases[] = {
        {"the card's own settings",
         {},
         {"BLASTER"},
         R"(settings card "A220 I5 D1" blaster "A220 I5 D1")"},
        {"another card, the host's BLASTER",
         {"--card", "A240 I7 D3"},
         {"BLASTER=A240 I7  D3 T6"},
         R"(settings card "A240 I7 D3" blaster "A240 I7  D3 T6")"},
        {"an empty BLASTER is one", {}, {"BLASTER="}, R"(settings card "A220 I5 D1" blaster "")"},
        {"--nosound", {"--nosound"}, {}, "settings nosound"},
        {"q", {"q"}, {}, "settings nosound"},
    };
    for (const Case& c : cases) {
        const std::string record = e2e::temp_path("r.txt");
        std::vector<std::string> args = {"--headless", "--frames", "30", "--record", record};
        // The row's own arguments go after the common ones, so q is also accepted behind the
        // options.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = e2e::run(args, c.env);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(first_line(record), c.line) << c.what;
    }
}

// Recorded where BLASTER names no card, played back where the card's own settings would answer:
// the recording's settings hold, and the game is the same, retrace for retrace.
TEST(Recording, PlaysBackUnderItsOwnSettingsOnAnotherHost) {
    // Each row has one set of arguments and variables for recording and another for playing back.
    // In the second row the replay's host names a card at A220, while the recording was made with
    // one at A260: the recording must win.
    struct Case {
        const char* what;
        std::vector<std::string> record_args, record_env, play_args, play_env;
    } cases[] = {
        {"BLASTER without a card", {}, {"BLASTER=T6"}, {}, {"BLASTER"}},
        {"a card elsewhere", {"--card", "A260 I10 D0"}, {"BLASTER"}, {}, {"BLASTER=A220 I5 D1"}},
        {"no card", {"--nosound"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const std::string record = e2e::temp_path("r.txt"), first = e2e::temp_path("1.jsonl"),
                          again = e2e::temp_path("2.jsonl");
        // Both runs last 900 frames, so their traces have the same length and can be compared as
        // whole files.
        std::vector<std::string> args = {"--headless", "--frames", "900",     "--script", script,
                                         "--record",   record,     "--trace", first};
        args.insert(args.end(), c.record_args.begin(), c.record_args.end());
        auto r = e2e::run(args, c.record_env);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        // No --card or --nosound is given here, so the recording is the only source of the sound
        // settings.
        args = {"--headless", "--frames", "900", "--play", record, "--trace", again};
        args.insert(args.end(), c.play_args.begin(), c.play_args.end());
        r = e2e::run(args, c.play_env);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(e2e::read_file(again), e2e::read_file(first)) << c.what;
    }
}

// A recording that an editor saved with a byte order mark and Windows line ends plays the same
// game, as a script or as a replay.
TEST(Recording, AByteOrderMarkAndWindowsLineEndsChangeNothing) {
    // The first run makes both the recording and the trace that the two edited runs must match.
    const std::string record = e2e::temp_path("r.txt"), edited = e2e::temp_path("edited.txt"),
                      first = e2e::temp_path("1.jsonl"), again = e2e::temp_path("2.jsonl");
    auto r = e2e::run({"--headless", "--frames", "900", "--script", script, "--record", record,
                       "--trace", first});
    ASSERT_EQ(r.status, 0) << r.err;
    // The byte order mark of UTF-8. It stands directly before the settings line, which must still
    // be recognised.
    std::string text = "\xEF\xBB\xBF";
    // Each newline becomes a carriage return and a newline; other characters are copied as they
    // are.
    for (const char c : e2e::read_file(record))
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    e2e::write_file(edited, text);
    // The same file goes through both ways of reading input, since a recording is also a valid
    // script.
    for (const char* option : {"--play", "--script"}) {
        r = e2e::run({"--headless", "--frames", "900", option, edited, "--trace", again});
        ASSERT_EQ(r.status, 0) << option << ": " << r.err;
        EXPECT_EQ(e2e::read_file(again), e2e::read_file(first)) << option;
    }
}

// A contradiction is refused before the game starts: status 2, one line on standard error and
// nothing on standard output. The message quotes the settings line and names the option or word
// that disagrees with it.
TEST(Recording, ACommandLineThatContradictsTheSettingsIsBadUsage) {
    const std::string with_card = e2e::temp_path("card.txt"), none = e2e::temp_path("none.txt");
    e2e::write_file(with_card, "settings card \"A240 I7 D3\" blaster none\n5 tap space\n");
    // A comment may come before the settings line, so that line need not be the first of the file.
    e2e::write_file(none, "# made quiet\nsettings nosound\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--play", with_card, "--nosound"},
         with_card +
             R"(: its settings line (settings card "A240 I7 D3" blaster none) contradicts --nosound)"},
        {{"--script", with_card, "q"},
         with_card +
             R"(: its settings line (settings card "A240 I7 D3" blaster none) contradicts the argument 'q')"},
        {{"--play", with_card, "--card", "A220 I5 D1"},
         with_card +
             R"(: its settings line (settings card "A240 I7 D3" blaster none) contradicts --card 'A220 I5 D1')"},
        {{"--play", none, "--card", "A220 I5 D1"},
         none + ": its settings line (settings nosound) contradicts --card"},
        {{"--play", none, "--script", with_card},
         with_card + ": its settings line contradicts that of the other input file"},
    };
    // With two input files that disagree, the message names the script and not the replay.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "10"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = e2e::run(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, "glouto: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    // Saying the same as the file is no contradiction.
    const auto r =
        e2e::run({"--headless", "--frames", "10", "--play", with_card, "--card", "A240 I7 D3"});
    EXPECT_EQ(r.status, 0) << r.err;
}

} // namespace

namespace {

// The final newline is removed first, or the last line would come out empty. If no other newline
// is left, rfind gives npos, and adding 1 wraps it to 0: the whole text is returned.
std::string last_line(const std::string& path) {
    std::string text = e2e::read_file(path);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

// Counts newlines, so an unfinished last line would not count. A trace has one line per retrace,
// which makes this the number of the run's last retrace.
size_t lines_in(const std::string& path) {
    const std::string text = e2e::read_file(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A recording ends with the retrace at which its run left, however it left; headless, a replay
// leaves there unless --frames says otherwise, and a file without an end line leaves at its last
// event.
TEST(Recording, EndsWhereItsRunLeftAndAHeadlessReplayLeavesThere) {
    const std::string escape = e2e::temp_path("escape.txt");
    e2e::write_file(escape, "100 tap escape\n");
    // The first run is stopped by its frame limit and so ends at 300. The second has no --frames:
    // Escape is tapped at 100 and the run leaves at 101.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string end;
    } cases[] = {
        {"the last frame", {"--frames", "300", "--script", script}, "300 end"},
        {"Escape at the title", {"--script", escape}, "101 end"},
    };
    for (const Case& c : cases) {
        const std::string record = e2e::temp_path("r.txt"), trace = e2e::temp_path("r.jsonl");
        std::vector<std::string> args = {"--headless", "--record", record};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(e2e::run(args).status, 0) << c.what;
        EXPECT_EQ(last_line(record), c.end) << c.what;
        // Without --frames, the end line alone decides when the replay stops.
        ASSERT_EQ(e2e::run({"--headless", "--play", record, "--trace", trace}).status, 0);
        // Turns the length of the trace into the text of an end line, so 300 lines must match "300
        // end".
        EXPECT_EQ(std::to_string(lines_in(trace)) + " end", c.end) << c.what << ": the replay";
    }
    const std::string record = e2e::temp_path("r.txt"), trace = e2e::temp_path("r.jsonl");
    ASSERT_EQ(e2e::run({"--headless", "--frames", "300", "--record", record}).status, 0);
    // The limit of 400 lies beyond the recorded end at 300, so stopping at the end line would give
    // too short a trace.
    ASSERT_EQ(
        e2e::run({"--headless", "--frames", "400", "--play", record, "--trace", trace}).status, 0);
    EXPECT_EQ(lines_in(trace), 400u) << "--frames says otherwise";
    const std::string unended = e2e::temp_path("unended.txt");
    // Written by hand with no end line: its last event, at 250, is where the replay leaves.
    e2e::write_file(unended, "20 tap space\n250 press up\n");
    ASSERT_EQ(e2e::run({"--headless", "--play", unended, "--trace", trace}).status, 0);
    EXPECT_EQ(lines_in(trace), 250u) << "a file without an end line";
    // Retrace 300 would never come in a run that leaves at 250, so the snapshot is refused at the
    // start as bad usage. The trace's path serves here only as a file name for the option.
    const auto r = e2e::run({"--headless", "--play", unended, "--snap", "300:" + trace});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "glouto: option --snap: retrace 300 comes after the last one, the end of " +
                         unended + " at retrace 250\n");
}

} // namespace
