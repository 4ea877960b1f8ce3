// SIGINT and SIGTERM leave the program through its normal exit path from whichever screen is
// running: the farewell, status 0, and the trace, the recording and the WAV file complete up to
// the end.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "session/recordings/script.h"
#include "stress/glouto_run.h"
#include "support/e2e.h"

namespace {

uint32_t le32(const std::string& data, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])) << (8 * i);
    return v;
}

// The WAV file's two sizes agree with its length, and it holds no more than the card can have
// played by `frames` retraces (8000 samples a second, 70 retraces a second).
void expect_whole_wav(const std::string& path, long frames) {
    const std::string wav = e2e::read_file(path);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    EXPECT_GT(wav.size(), 44u) << "nothing played";
    EXPECT_LE(wav.size() - 44, static_cast<size_t>(frames) * 8000 / 70 + 256);
}

struct Case {
    const char* name;
    const char* script; // input that brings the program to the screen
    const char* screen; // the screen that must be running when the signal comes
    long from_frame;    // and not before this frame
    int signal;
    // The screens that pass by on their own run in the window back end, paced in real time, so
    // that the signal still finds them; those that wait for a key run headless.
    bool window;
};

const Case cases[] = {
    {"paused round", "20 tap space\n400 press p\n", "round", 450, SIGINT, false},
    {"configuration", "20 tap c\n", "config", 40, SIGTERM, false},
    {"information", "20 tap i\n", "info", 40, SIGINT, false},
    {"calibration", "1 stick 400 200\n20 tap j\n", "calibration", 60, SIGTERM, false},
    {"attract, window", "", "cast", 100, SIGTERM, true},
    {"round in play, window", "20 tap space\n330 press left\n", "round", 400, SIGINT, true},
};

TEST(Signals, LeaveCleanlyFromEveryScreen) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.window && !stress::xvfb_installed()) continue;
        const std::string script = e2e::temp_path("signal.txt");
        const std::string record = e2e::temp_path("signal_record.txt");
        const std::string wav = e2e::temp_path("signal.wav");
        e2e::write_file(script, c.script);
        std::string last, last_game_screen;
        std::vector<std::string> args{"--frames", "4000000000", "--script", script,
                                      "--record", record,       "--wav",    wav};
        if (!c.window) args.insert(args.begin(), "--headless");
        const stress::Run r = stress::run_glouto_signalled(
            args, 60 * stress::slowdown(),
            [&](const std::string& text) {
                const e2e::TraceLine line(text);
                return line.str("screen") == c.screen && line.num("f") >= c.from_frame;
            },
            c.signal,
            [&](const std::string& text) {
                last = text;
                const std::string screen = e2e::TraceLine(text).str("screen");
                if (screen != "startup") last_game_screen = screen;
            },
            c.window);
        EXPECT_FALSE(r.timed_out) << "the signal did not end the program";
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "A plus tard, merci.\n");
        EXPECT_EQ(r.err, "");
        // The trace ends with a whole line, written on the screen the signal came to.
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last.back(), '}') << last;
        EXPECT_EQ(last_game_screen, c.screen);
        expect_whole_wav(wav, e2e::TraceLine(last).num("f"));
        // Every event of the script reached the game before the signal, and all of them are in
        // the recording.
        std::vector<pc::InputEvent> sent, recorded;
        std::string error;
        ASSERT_TRUE(session::parse_script(c.script, "script", sent, error)) << error;
        ASSERT_TRUE(session::read_script_file(record, recorded, error)) << error;
        ASSERT_EQ(recorded.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(session::format_event(recorded[i]), session::format_event(sent[i]));
        }
    }
}

} // namespace
