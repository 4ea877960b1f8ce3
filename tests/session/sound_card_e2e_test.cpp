// The card and its driver in the whole program: the start-up probe, the interrupt rate, the
// shutdown and the WAV file, through the binary and through run_program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/program.h"
#include "pc/sound_card.h"
#include "session/run/run.h"
#include "sound/blaster.h"
#include "support/e2e.h"
#include "support/process.h"

namespace {

// Runs the binary headless; `blaster` is the host's BLASTER value, or nullptr for none.
std::vector<e2e::TraceLine> run_binary(const char* blaster, std::vector<std::string> args,
                                       int frames) {
    const std::string trace = e2e::temp_path("trace.jsonl");
    args.insert(args.begin(), {"--headless", "--frames", std::to_string(frames), "--trace", trace});
    const std::string env = blaster == nullptr ? "BLASTER" : std::string("BLASTER=") + blaster;
    EXPECT_EQ(e2e::run(args, {env}).status, 0);
    return e2e::read_trace(trace);
}

struct RunCase {
    const char* what;
    const char* blaster; // nullptr: not set on the host
    std::vector<std::string> options;
    bool sound;
};

// With a working card, interrupts come 31.25 times a second from the start of playback: the
// probe's ten retraces see 4, and block k ends at retrace 2.24 k after the start.
TEST(SoundCardProgram, TheProbeFindsTheCardOnlyWhenTheSettingsMatch) {
    const RunCase cases[] = {
        {"the card's own settings", nullptr, {}, true},
        {"BLASTER matching --card", "A240 I7 D3", {"--card", "A240 I7 D3"}, true},
        {"a line of the secondary", "A220 I10 D1", {"--card", "A220 I10 D1"}, true},
        {"BLASTER at the default, card elsewhere", "A220 I5 D1", {"--card", "A240 I7 D3"}, false},
        {"wrong IRQ", "A220 I7 D1", {}, false},
        {"wrong DMA", "A220 I5 D3", {}, false},
        {"no D field", "A220 I5", {}, false},
        {"empty BLASTER", "", {}, false},
        {"--nosound", nullptr, {"--nosound"}, false},
        {"q first", nullptr, {"q"}, false},
    };
    for (const RunCase& c : cases) {
        const std::vector<e2e::TraceLine> trace = run_binary(c.blaster, c.options, 700);
        ASSERT_EQ(trace.size(), 700u) << c.what;
        EXPECT_EQ(trace.back().num("absent"), c.sound ? 0 : 1) << c.what;
        if (c.sound) {
            EXPECT_EQ(trace[9].num("irq"), 4) << c.what << ": after the probe";
            EXPECT_EQ(trace[69].num("irq"), 31) << c.what << ": after one second";
            EXPECT_EQ(trace.back().num("irq"), 312) << c.what << ": after ten seconds";
        } else {
            for (const e2e::TraceLine& t : trace) {
                ASSERT_EQ(t.num("irq"), 0) << c.what << " frame " << t.num("f");
            }
        }
    }
}

class SoundCardRun : public ::testing::Test {
  protected:
    void SetUp() override {
        session::reset_session();
        blocks.clear();
    }
    void TearDown() override {
        unsetenv("BLASTER");
        session::reset_session();
    }
    static int run(std::vector<const char*> args) {
        args.insert(args.begin(), "glouto");
        return session::run_program(static_cast<int>(args.size()), args.data(), glouto_main);
    }
    static inline std::vector<uint8_t> blocks;
    static void listen(const uint8_t* samples, int count) {
        blocks.insert(blocks.end(), samples, samples + count);
    }
};

TEST_F(SoundCardRun, LeavingShutsTheCardDown) {
    unsetenv("BLASTER");
    EXPECT_EQ(run({"--headless", "--frames", "50"}), 0);
    EXPECT_EQ(pc::sound_card_resets(), 2u) << "the reset of sb_init and of sb_shutdown";
    EXPECT_FALSE(pc::sound_card_playing());
}

TEST_F(SoundCardRun, ADeadProbeStillShutsTheCardDown) {
    setenv("BLASTER", "A220 I7 D1", 1);
    EXPECT_EQ(run({"--headless", "--frames", "50"}), 0);
    EXPECT_EQ(blaster_state.sound_absent, 1);
    EXPECT_EQ(pc::sound_card_resets(), 2u);
}

TEST_F(SoundCardRun, NoCardAtThePortIsNeverReset) {
    setenv("BLASTER", "A240 I5 D1", 1);
    EXPECT_EQ(run({"--headless", "--frames", "50"}), 0);
    EXPECT_EQ(blaster_state.sound_absent, 1);
    EXPECT_EQ(pc::sound_card_resets(), 0u);
}

// The WAV file holds exactly what the card played, block after block, from the start of
// playback; Space at the title starts a game and its tune, so the bytes are not all silence.
TEST_F(SoundCardRun, WavFileHoldsExactlyTheBytesTheCardPlayed) {
    unsetenv("BLASTER");
    const std::string wav = e2e::temp_path("play.wav");
    const std::string script = e2e::temp_path("space.txt");
    e2e::write_file(script, "100 tap space\n");
    pc::add_audio_sink(listen);
    EXPECT_EQ(
        run({"--headless", "--frames", "600", "--script", script.c_str(), "--wav", wav.c_str()}),
        0);
    ASSERT_EQ(blocks.size(), 256u * 267) << "600 retraces of 2.24: 267 blocks";
    bool sound_heard = false;
    for (uint8_t b : blocks) sound_heard = sound_heard || b != 128;
    EXPECT_TRUE(sound_heard);

    const std::string text = e2e::read_file(wav);
    const std::vector<uint8_t> file(text.begin(), text.end());
    ASSERT_EQ(file.size(), 44 + blocks.size());
    const auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                     file[at + 3] << 24);
    };
    EXPECT_EQ(text.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(24), 8000u);
    EXPECT_EQ(le32(40), blocks.size());
    EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), file.begin() + 44));
}

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}
uint16_t le16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The binary with its standard output into a pipe, read to the end: what a reader such as
// `glouto --wav - | aplay` gets. Its standard error goes to `err`.
std::string run_into_a_pipe(const std::vector<std::string>& args, const std::string& err,
                            int& status) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        unsetenv("BLASTER");
        std::vector<char*> argv{const_cast<char*>(GLOUTO_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "r", stdin) || !freopen(err.c_str(), "w", stderr)) _exit(127);
        execv(GLOUTO_BINARY, argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    status = test_process::wait_child(pid, test_process::limit(std::chrono::seconds(60)));
    return out;
}

// A WAV into a pipe cannot have its header made true afterwards: its one header says PCM, mono,
// 8 bits at 8000 Hz, and claims the most the format holds (a RIFF size of 2^32 - 1, the data
// 36 bytes less), so that a reader plays on to the end. The samples are those of the same run
// into a file.
TEST(WavProgram, AWavIntoAPipeClaimsTheMostItsFormatHolds) {
    const std::string script = e2e::temp_path("space.txt"), file = e2e::temp_path("file.wav");
    const std::string err = e2e::temp_path("err.txt");
    e2e::write_file(script, "100 tap space\n");
    const std::vector<std::string> run = {"--headless", "--frames", "600", "--script", script};
    std::vector<std::string> into_file = run;
    into_file.insert(into_file.end(), {"--wav", file});
    ASSERT_EQ(e2e::run(into_file, {"BLASTER"}).status, 0);
    std::vector<std::string> into_pipe = run;
    into_pipe.insert(into_pipe.end(), {"--wav", "-"});
    int status = -1;
    const std::string piped = run_into_a_pipe(into_pipe, err, status);
    ASSERT_EQ(status, 0) << e2e::read_file(err);
    const std::string written = e2e::read_file(file);
    ASSERT_GT(written.size(), 44u);
    ASSERT_GE(piped.size(), written.size());

    EXPECT_EQ(piped.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(piped, 4), 0xFFFFFFFFu);
    EXPECT_EQ(piped.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(piped, 16), 16u);   // the format chunk's size
    EXPECT_EQ(le16(piped, 20), 1);     // PCM
    EXPECT_EQ(le16(piped, 22), 1);     // mono
    EXPECT_EQ(le32(piped, 24), 8000u); // samples a second
    EXPECT_EQ(le32(piped, 28), 8000u); // bytes a second
    EXPECT_EQ(le16(piped, 32), 1);     // bytes a sample
    EXPECT_EQ(le16(piped, 34), 8);     // bits a sample
    EXPECT_EQ(piped.substr(36, 4), "data");
    EXPECT_EQ(le32(piped, 40), 0xFFFFFFFFu - 36);
    // The file's header is the same but for the sizes, which are true there.
    EXPECT_EQ(written.substr(8, 32), piped.substr(8, 32));
    EXPECT_EQ(le32(written, 4), written.size() - 8);
    EXPECT_EQ(le32(written, 40), written.size() - 44);
    EXPECT_EQ(written.substr(44), piped.substr(44, written.size() - 44));
}

} // namespace
