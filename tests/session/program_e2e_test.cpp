// The program's binding interfaces, through the real binary.
#include <gtest/gtest.h>

#include "support/e2e.h"

namespace {

// Searching backwards from position 0 can match only at the very start, so the version text must
// begin with the program's name.
TEST(ProgramE2E, HelpAndVersion) {
    const auto help = e2e::run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    const auto version = e2e::run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("glouto ", 0), 0u);
}

TEST(ProgramE2E, BadUsageIsOneLineAndStatusTwo) {
    const std::string bad_script = e2e::temp_path("bad.txt");
    e2e::write_file(bad_script, "10 press a\n\n12 press nokey\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "glouto: unknown option --bogus (see --help)\n"},
        {{"--headless", "--frames"}, "glouto: option --frames needs a value\n"},
        {{"--headless", "--script", bad_script},
         "glouto: " + bad_script + ":3: unknown key 'nokey'\n"},
        {{"--headless", "--play", "/nonexistent/x.txt"},
         "glouto: /nonexistent/x.txt: cannot be read (No such file or directory)\n"},
        {{"--headless", "--trace", "/nonexistent/dir/t.jsonl"},
         "glouto: /nonexistent/dir/t.jsonl: cannot be written (No such file or directory)\n"},
    };
    for (const auto& c : cases) {
        // Standard error is compared whole, so a second line or a missing newline fails as well.
        // Status 2 covers bad options, bad scripts and files that cannot be opened.
        const auto r = e2e::run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, ""); // nothing started: no farewell either
    }
}

TEST(ProgramE2E, NoDisplaySuggestsHeadless) {
    // Bare names take these variables out of the environment, so no display can be found on a
    // desktop machine either.
    const auto r = e2e::run({"--frames", "5"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    // Status 1, not 2: the command line was right, but the run could not start.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("try --headless"), std::string::npos) << r.err;
}

TEST(ProgramE2E, FrameLimitLeavesWithTheFarewellAndOneTraceLinePerRetrace) {
    const std::string trace = e2e::temp_path("t.jsonl");
    const auto r = e2e::run({"--headless", "--frames", "40", "--trace", trace});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "A plus tard, merci.\n");
    const auto lines = e2e::read_trace(trace);
    // Asserted before lines[0] is read further down. Retraces count from 1, so line i carries f =
    // i + 1 and the last one is 40.
    ASSERT_EQ(lines.size(), 40u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].num("f"), static_cast<long>(i + 1));
    EXPECT_EQ(lines[0].str("screen"), "startup");
    EXPECT_EQ(lines[0].num("high"), 10000);
    EXPECT_EQ(lines[0].items("dac1"), (std::vector<std::string>{"7", "7", "45"}));
}

// The first run takes its keys from the script and records them; the second has only the
// recording.
TEST(ProgramE2E, RecordedRunPlaysBackToTheSameTrace) {
    const std::string script = e2e::temp_path("s.txt"), record = e2e::temp_path("r.txt");
    const std::string trace1 = e2e::temp_path("t1.jsonl"), trace2 = e2e::temp_path("t2.jsonl");
    e2e::write_file(script, "20 tap a\n30 tap space\n200 press left\n260 release left\n"
                            "300 press up\n320 tap p\n330 tap s\n400 release up\n");
    ASSERT_EQ(e2e::run({"--headless", "--frames", "700", "--script", script, "--record", record,
                        "--trace", trace1})
                  .status,
              0);
    ASSERT_EQ(
        e2e::run({"--headless", "--frames", "700", "--play", record, "--trace", trace2}).status, 0);
    const std::string a = e2e::read_file(trace1), b = e2e::read_file(trace2);
    // Two empty traces would compare equal and prove nothing.
    EXPECT_FALSE(a.empty());
    // Compared as a bool, so a failure does not print two traces of 700 lines each.
    EXPECT_TRUE(a == b);
    // The script's tap is recorded as the press it begins with, at the same retrace.
    EXPECT_NE(e2e::read_file(record).find("30 press space"), std::string::npos);
}

TEST(ProgramE2E, SnapshotIsAPalettePng) {
    const std::string png = e2e::temp_path("s.png");
    // The snapshot's retrace, 20, lies within the 30 frames of the run.
    ASSERT_EQ(e2e::run({"--headless", "--frames", "30", "--snap", "20:" + png}).status, 0);
    const std::string data = e2e::read_file(png);
    // The 8-byte signature and the whole IHDR chunk (4 length, 4 type, 13 data, 4 checksum) make
    // 33 bytes, so the indexes below are in range.
    ASSERT_GT(data.size(), 33u);
    EXPECT_EQ(data.substr(1, 3), "PNG");
    // IHDR: 320 x 200, bit depth 8, colour type 3 (palette)
    EXPECT_EQ(static_cast<unsigned char>(data[18]), 320 >> 8);
    // PNG numbers are big-endian: 320 is 0x0140, so byte 18 holds 1 and byte 19 holds 0x40. The
    // casts matter for a height of 200, which a signed char would show as negative.
    EXPECT_EQ(static_cast<unsigned char>(data[19]), 320 & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(data[23]), 200);
    EXPECT_EQ(data[24], 8);
    EXPECT_EQ(data[25], 3);
}

} // namespace
