// The card and its driver in the whole program: the start-up probe, the interrupt rate, the
// shutdown and the WAV file, through the binary and through run_program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/program.h"
#include "pc/sound_card.h"
#include "session/run.h"
#include "sound/blaster.h"
#include "support/e2e.h"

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
    EXPECT_EQ(sound_absent, 1);
    EXPECT_EQ(pc::sound_card_resets(), 2u);
}

TEST_F(SoundCardRun, NoCardAtThePortIsNeverReset) {
    setenv("BLASTER", "A240 I5 D1", 1);
    EXPECT_EQ(run({"--headless", "--frames", "50"}), 0);
    EXPECT_EQ(sound_absent, 1);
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

} // namespace
