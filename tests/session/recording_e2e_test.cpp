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

// --continue of a run that left the program (Escape at the title) plays on live from the retrace
// before the key that left it: its recording holds the old events up to there, the mark of a
// run that took over, then the new ones, and gives the run's very trace, the game of the old
// events up to there and the new ones. A key of the replay after Escape, taken before the
// program left, is not the one that left it: the run goes back before Escape all the same. A key
// of the player's own that leaves the program leaves it.
TEST(Recording, ContinuingARunThatLeftPlaysOnFromBeforeTheKeyThatLeft) {
    const std::string more = e2e::temp_path("more.txt");
    e2e::write_file(more, "200 tap space\n260 press up\n");
    struct Case {
        const char* what;
        std::string left; // the script of the run continued, which leaves at retrace 101
    } cases[] = {
        {"Escape at the title", "60 tap left\n100 tap escape\n"},
        {"a key after Escape, before the program left",
         "60 tap left\n100 tap escape\n101 press left\n"},
    };
    const std::string old_events = "60 press left\n61 release left\n";
    const std::string straight_script = e2e::temp_path("straight.txt");
    e2e::write_file(straight_script, old_events + e2e::read_file(more));
    for (const Case& c : cases) {
        const std::string left_script = e2e::temp_path("left-script.txt");
        const std::string left = e2e::temp_path("left.txt"), record = e2e::temp_path("cont.txt");
        const std::string trace = e2e::temp_path("cont.jsonl"), again = e2e::temp_path("a.jsonl");
        const std::string straight = e2e::temp_path("straight.jsonl");
        e2e::write_file(left_script, c.left);
        ASSERT_EQ(e2e::run({"--headless", "--script", left_script, "--record", left}).status, 0);
        ASSERT_EQ(last_line(left), "101 end") << c.what;
        const auto r = e2e::run({"--headless", "--continue", left, "--script", more, "--frames",
                                 "400", "--record", record, "--trace", trace});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "A plus tard, merci.\n") << c.what << ": said once, when it left";
        EXPECT_EQ(lines_in(trace), 400u) << c.what;
        EXPECT_EQ(e2e::read_file(record), first_line(left) + "\n" + old_events +
                                              "# assisted\n200 press space\n201 release "
                                              "space\n260 press up\n400 end\n")
            << c.what;
        ASSERT_EQ(e2e::run({"--headless", "--script", straight_script, "--frames", "400", "--trace",
                            straight})
                      .status,
                  0);
        EXPECT_TRUE(e2e::read_file(trace) == e2e::read_file(straight)) << c.what;
        ASSERT_EQ(e2e::run({"--headless", "--play", record, "--trace", again}).status, 0);
        EXPECT_TRUE(e2e::read_file(again) == e2e::read_file(trace)) << c.what << ": the replay";
    }
    // A key of the replay before Escape, then the player's own Escape, which leaves.
    const std::string held = e2e::temp_path("held.txt"), left = e2e::temp_path("held-left.txt");
    const std::string leave = e2e::temp_path("leave.txt"), record = e2e::temp_path("own.txt");
    e2e::write_file(held, "50 press left\n100 tap escape\n");
    e2e::write_file(leave, "300 tap escape\n");
    ASSERT_EQ(e2e::run({"--headless", "--script", held, "--record", left}).status, 0);
    const auto r = e2e::run({"--headless", "--continue", left, "--script", leave, "--frames", "600",
                             "--record", record});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(last_line(record), "301 end") << "the player's own Escape";
    // With an output that cannot be cut back, the run cannot go back: it says so and leaves.
    const auto off = e2e::run({"--headless", "--continue", left, "--wav", "/dev/null"});
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.err, "glouto: " + left +
                           ": its run left the program at retrace 101; /dev/null: not a regular "
                           "file, so it cannot be cut back; time travel is off for this run, so "
                           "the run cannot go back to play on before it\n");
}

// The events of the test script whose GAME OVER falls at retrace 1824, in (after, upto].
std::string caught_events(uint32_t after, uint32_t upto = UINT32_MAX) {
    const std::string text =
        e2e::read_file(std::string(GLOUTO_TEST_DATA) + "/round_caught_at_the_house.txt");
    std::string kept;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.empty() || line[0] == '#') continue;
        const unsigned long frame = std::stoul(line);
        if (frame > after && frame <= upto) kept += line + "\n";
    }
    return kept;
}

// A run that went back in time (a rewind, a load) or took over another's recording is recorded
// with one line "# assisted", wherever its trips leave it, and --verify says its game is
// assisted; a save alone goes nowhere. A file marked assisted, played back, gives a recording
// marked too.
TEST(Recording, ARunThatWentBackOrTookOverSaysSoAndItsGamesAreAssisted) {
    const std::string half = e2e::temp_path("half.txt"), rest = e2e::temp_path("rest.txt");
    e2e::write_file(half, caught_events(0, 400) + "400 end\n");
    e2e::write_file(rest, caught_events(400));
    const std::string marked = e2e::temp_path("marked.txt");
    e2e::write_file(marked, "# assisted\n" + caught_events(0));
    const std::string verdict = R"({"game":1,"score":50,"level":1,"start":21,"end":1824,)";
    struct Case {
        const char* what;
        std::string script; // a --script, when not empty
        std::vector<std::string> args;
        int marks;
        std::string game; // what --verify says of the recording's game
    } cases[] = {
        {"played straight", caught_events(0), {}, 0, verdict + R"("assisted":false})"},
        {"a rewind",
         caught_events(0, 700) + "700 rewind 400\n" + caught_events(400),
         {},
         1,
         verdict + R"("assisted":true})"},
        {"a save and its load",
         caught_events(0, 500) + "500 save\n" + caught_events(500, 700) + "700 load\n" +
             caught_events(500),
         {},
         1,
         verdict + R"("assisted":true})"},
        {"a rewind, then one back past the first",
         caught_events(0, 700) + "700 rewind 400\n" + caught_events(400, 900) + "900 rewind 300\n" +
             caught_events(300),
         {},
         1,
         verdict + R"("assisted":true})"},
        {"a save alone",
         caught_events(0, 500) + "500 save\n" + caught_events(500),
         {},
         0,
         verdict + R"("assisted":false})"},
        {"--continue",
         "",
         {"--continue", half, "--script", rest},
         1,
         verdict + R"("assisted":true})"},
        {"--play of a file marked assisted",
         "",
         {"--play", marked},
         1,
         verdict + R"("assisted":true})"},
    };
    for (const Case& c : cases) {
        const std::string record = e2e::temp_path("assisted.txt");
        std::vector<std::string> args = {"--headless", "--frames", "1830", "--record", record};
        if (!c.script.empty()) {
            const std::string trips = e2e::temp_path("assisted-script.txt");
            e2e::write_file(trips, c.script);
            args.insert(args.end(), {"--script", trips});
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = e2e::run(args, {"BLASTER"});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        const std::string text = e2e::read_file(record);
        int marks = 0;
        for (size_t at = text.find("\n# assisted\n"); at != std::string::npos;
             at = text.find("\n# assisted\n", at + 1))
            ++marks;
        EXPECT_EQ(marks, c.marks) << c.what << ":\n" << text;
        const auto v = e2e::run({"--verify", record});
        EXPECT_EQ(v.status, 0) << c.what << ": " << v.err;
        EXPECT_EQ(v.out.substr(0, v.out.find('\n')), c.game) << c.what;
    }
}

} // namespace
