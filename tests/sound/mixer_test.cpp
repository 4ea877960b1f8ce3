// The two mixer channels and mix_block: halving, looping, mute, the start and stop protocols.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "flow/program.h"
#include "game/bonus.h"
#include "session/run/run.h"
#include "sound/mixer.h"

namespace {

constexpr int block = mix_block_length;

// A sample made in the test, so every byte is known.
struct TestSample {
    // Must stay declared before sample: members are initialised in declaration order, and sample
    // takes its pointer and length from this vector. The length is cast to 16 bits, so a test
    // sample can hold at most 65535 bytes.
    std::vector<uint8_t> bytes;
    Sample sample;
    explicit TestSample(std::vector<uint8_t> b)
        : bytes(std::move(b)), sample{bytes.data(), static_cast<uint16_t>(bytes.size()), "test"} {}
};

// Even bytes 0, 2, ..., 254 over and over: halving keeps them apart, so any gap or repeated
// byte shows in the output.
TestSample ramp(size_t length) {
    std::vector<uint8_t> b(length);
    // The pattern repeats every 128 bytes, twice per block. A 3103-byte ramp ends on 60 (3102 %
    // 128 = 30), so its wrap back to 0 shows as a jump in the output.
    for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(2 * (i % 128));
    return TestSample(b);
}

TestSample constant(size_t length, uint8_t value) {
    return TestSample(std::vector<uint8_t>(length, value));
}

// What one channel alone gives for byte s: half its distance from 128, toward zero.
uint8_t alone(uint8_t s) {
    // Integer division drops the half, so 127 and 129 both become 128, while 1 gives 128 - 63 =
    // 65.
    return static_cast<uint8_t>(128 + (s - 128) / 2);
}

// Each block is copied out before the next call, because mix_block writes over the same
// mix_buffer.
std::vector<uint8_t> mix_blocks(int n) {
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
        mix_block();
        out.insert(out.end(), mixer_state.mix_buffer, mixer_state.mix_buffer + block);
    }
    return out;
}

class MixerTest : public ::testing::Test {
  protected:
    // The mixer's state is global and keeps pointers into samples that die with their test, so
    // every test starts from a reset session.
    void SetUp() override { session::reset_session(); }
};

TEST_F(MixerTest, BothChannelsIdleGiveSilence) {
    mix_block();
    for (uint8_t b : mixer_state.mix_buffer) EXPECT_EQ(b, 128);
}

struct HalvingCase {
    int background; // -1: channel idle
    int effect;
    uint8_t expected;
};

TEST_F(MixerTest, HalvesEachChannelAndAddsThem) {
    // Each channel is halved before the sum, so the result stays within a byte without clamping:
    // 255 with 255 gives 128 + 63 + 63 = 254, and 0 with 0 gives 128 - 64 - 64 = 0. Halving after
    // the sum would differ for odd distances, as 255 with 255 shows.
    const HalvingCase cases[] = {
        {0, 0, 0},      {255, 255, 254}, {129, -1, 128},  {127, -1, 128}, {126, -1, 127},
        {1, -1, 65},    {0, -1, 64},     {255, -1, 191},  {-1, 0, 64},    {-1, 129, 128},
        {200, 56, 128}, {254, 2, 128},   {128, 128, 128},
    };
    for (const HalvingCase& c : cases) {
        session::reset_session();
        // For an idle channel the -1 becomes 255 here, but that sample is never started.
        TestSample bg = constant(1, static_cast<uint8_t>(c.background));
        TestSample fx = constant(1, static_cast<uint8_t>(c.effect));
        if (c.background >= 0) start_background(bg.sample, 0);
        if (c.effect >= 0) start_effect(fx.sample, 0);
        mix_block();
        EXPECT_EQ(mixer_state.mix_buffer[0], c.expected)
            << "bg " << c.background << " fx " << c.effect;
        EXPECT_EQ(mixer_state.mix_buffer[1], 128) << "a one-byte sample plays once";
    }
}

TEST_F(MixerTest, LoopingBackgroundWrapsWithNoGapAndNoRepeat) {
    TestSample siren_like = ramp(3103);
    start_background(siren_like.sample, 1);
    const int blocks = 13; // 3328 samples: one wrap, inside the 13th block
    const std::vector<uint8_t> out = mix_blocks(blocks);
    for (size_t t = 0; t < out.size(); ++t) {
        ASSERT_EQ(out[t], alone(siren_like.bytes[t % 3103])) << "sample " << t;
    }
    // 3328 samples mixed less 3103 for the first pass leaves 225 bytes into the second, so 2878
    // remain and the pointer stands at offset 225.
    EXPECT_EQ(bg_remaining, 3103 - (blocks * block - 3103));
    EXPECT_EQ(mixer_state.bg_ptr, siren_like.bytes.data() + (blocks * block - 3103));
}

TEST_F(MixerTest, OneShotBackgroundEndsAndStaysIdle) {
    // 300 samples end 44 bytes into the second block, so the rest of that block must already be
    // silence.
    TestSample tune = ramp(300);
    start_background(tune.sample, 0);
    const std::vector<uint8_t> out = mix_blocks(2);
    for (size_t t = 0; t < 300; ++t) ASSERT_EQ(out[t], alone(tune.bytes[t]));
    for (size_t t = 300; t < out.size(); ++t) ASSERT_EQ(out[t], 128);
    EXPECT_EQ(bg_remaining, 0);
}

// Counts above 32767 are unsigned: the longest tunes play to their last byte.
TEST_F(MixerTest, CountsAreUnsignedSixteenBit) {
    // Read as a signed 16-bit number, 42960 would be negative and the tune would look finished at
    // once.
    TestSample tune = constant(42960, 255);
    start_background(tune.sample, 0);
    for (int i = 0; i < 42960 / block; ++i) mix_block();
    // 167 whole blocks take 42752 samples, leaving 208. The last block therefore plays bytes 0 to
    // 207 and is silent from 208.
    EXPECT_EQ(bg_remaining, 42960 % block);
    EXPECT_EQ(mixer_state.mix_buffer[block - 1], alone(255));
    mix_block();
    EXPECT_EQ(bg_remaining, 0);
    EXPECT_EQ(mixer_state.mix_buffer[42960 % block - 1], alone(255));
    EXPECT_EQ(mixer_state.mix_buffer[42960 % block], 128);
}

TEST_F(MixerTest, LoopingEffectStartsOverFromItsFirstByte) {
    // Shorter than a block, so the loop has to wrap more than once within a single mix_block call.
    // After 512 samples it is 12 bytes into a pass, with 88 left.
    TestSample fx = ramp(100);
    extra_life_playing = 1;
    start_effect(fx.sample, 1);
    const std::vector<uint8_t> out = mix_blocks(2);
    for (size_t t = 0; t < out.size(); ++t) ASSERT_EQ(out[t], alone(fx.bytes[t % 100]));
    EXPECT_EQ(fx_remaining, 100 - (2 * block) % 100);
    EXPECT_EQ(extra_life_playing, 1) << "a looping effect never ends";
}

TEST_F(MixerTest, AStartReplacesWhatTheChannelPlayedFromTheNextSample) {
    TestSample siren_like = ramp(3103);
    // Four blocks long so that it is still playing under the two effects below, which are mixed in
    // its second and third blocks.
    TestSample other = constant(block * 4, 0);
    start_background(siren_like.sample, 1);
    mix_block();
    start_background(other.sample, 0);
    mix_block();
    for (uint8_t b : mixer_state.mix_buffer) ASSERT_EQ(b, 64);
    EXPECT_EQ(mixer_state.bg_loop, 0);

    TestSample chomp_like = constant(block * 2, 255);
    TestSample fruit_like = constant(block * 2, 1);
    start_effect(chomp_like.sample, 0);
    mix_block();
    start_effect(fruit_like.sample, 0);
    mix_block();
    for (uint8_t b : mixer_state.mix_buffer)
        ASSERT_EQ(b, 1) << "background 0 (-64) with effect 1 (-63)";
}

TEST_F(MixerTest, MuteFreezesALoopAndResumesAtTheSameByte) {
    TestSample siren_like = ramp(3103);
    start_background(siren_like.sample, 1);
    mix_blocks(3);
    const uint8_t* frozen_at = mixer_state.bg_ptr;
    const uint16_t frozen_remaining = bg_remaining;

    mixer_state.sound_muted = 1;
    const std::vector<uint8_t> muted = mix_blocks(5);
    for (uint8_t b : muted) ASSERT_EQ(b, 128);
    // These two checks are what show that the loop stood still: five blocks are 1280 bytes, a
    // multiple of the ramp's 128, so a loop that had run on while muted would give the same bytes
    // afterwards.
    EXPECT_EQ(mixer_state.bg_ptr, frozen_at);
    EXPECT_EQ(bg_remaining, frozen_remaining);

    mixer_state.sound_muted = 0;
    mix_block();
    for (int t = 0; t < block; ++t)
        ASSERT_EQ(mixer_state.mix_buffer[t], alone(siren_like.bytes[3 * block + t]));
}

TEST_F(MixerTest, MuteDropsOneShotsForGood) {
    // Both samples are far longer than the two blocks mixed, so a count of zero can come only from
    // the mute and not from reaching the end.
    TestSample death_like = ramp(12560);
    TestSample fx = ramp(11024);
    start_background(death_like.sample, 0);
    start_effect(fx.sample, 0);
    mix_block();
    mixer_state.sound_muted = 1;
    mix_block();
    EXPECT_EQ(bg_remaining, 0);
    EXPECT_EQ(fx_remaining, 0);
    mixer_state.sound_muted = 0;
    mix_block();
    for (uint8_t b : mixer_state.mix_buffer) ASSERT_EQ(b, 128);
}

TEST_F(MixerTest, AnEffectEndingUnmutedClearsExtraLifePlaying) {
    // 600 samples end 88 into the third block, so the flag must hold through two blocks and clear
    // in the third.
    TestSample extra_life_like = ramp(600);
    extra_life_playing = 1;
    start_effect(extra_life_like.sample, 0);
    mix_block();
    mix_block();
    EXPECT_EQ(extra_life_playing, 1) << "still playing after 512 samples";
    mix_block();
    EXPECT_EQ(extra_life_playing, 0);
}

TEST_F(MixerTest, AnEffectDroppedByMuteLeavesExtraLifePlayingSet) {
    TestSample extra_life_like = ramp(11024);
    TestSample chomp_like = ramp(300);
    extra_life_playing = 1;
    start_effect(extra_life_like.sample, 0);
    mixer_state.sound_muted = 1;
    mix_block();
    mixer_state.sound_muted = 0;
    mix_blocks(3);
    // The mute emptied the channel without the effect reaching its end, and idle blocks after
    // unmuting don't clear the flag either.
    EXPECT_EQ(extra_life_playing, 1);

    start_effect(chomp_like.sample, 0);
    mix_blocks(2);
    EXPECT_EQ(extra_life_playing, 0) << "the next effect played to its end clears it";
}

TEST_F(MixerTest, EffectEndingInsideABlockLeavesTheBackgroundAlone) {
    TestSample bg = constant(block, 200);
    TestSample fx = constant(10, 255);
    start_background(bg.sample, 0);
    start_effect(fx.sample, 0);
    mix_block();
    // Background 200 adds 36 and effect 255 adds 63, giving 227 for ten samples, then 164 from the
    // background alone.
    for (int t = 0; t < 10; ++t) ASSERT_EQ(mixer_state.mix_buffer[t], 128 + 36 + 63);
    for (int t = 10; t < block; ++t) ASSERT_EQ(mixer_state.mix_buffer[t], 128 + 36);
}

// Each way of stopping a looping background: the channel is silent from the next block on and
// never starts over from its loop; what stays behind is what the traces show.
struct StopCase {
    const char* name;
    void (*stop)();
    // The value expected in bg_loop after the stop. cut_background leaves it at 1, so a zero count
    // with the loop flag still set must not restart the sample.
    uint16_t loop_after;
};

TEST_F(MixerTest, AStoppedLoopStaysSilentAndKeepsWhatTheTracesShow) {
    const StopCase cases[] = {{"stop_background", stop_background, 0},
                              {"cut_background", cut_background, 1}};
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        session::reset_session();
        TestSample siren_like = ramp(3104);
        start_background(siren_like.sample, 1);
        mix_block();
        c.stop();
        for (uint8_t b : mix_blocks(20)) ASSERT_EQ(b, 128); // longer than the loop
        EXPECT_EQ(bg_remaining, 0);
        EXPECT_EQ(mixer_state.bg_loop, c.loop_after);
        // The mixer keeps the address of the Sample it was given, so that object has to outlive
        // its use, not just the bytes.
        EXPECT_EQ(mixer_state.bg_sample, &siren_like.sample);
    }
}

TEST_F(MixerTest, StoppingTheEffectLeavesExtraLifePlayingSetUntilAOneShotEnds) {
    TestSample extra_life_like = ramp(11024);
    TestSample chomp_like = ramp(300);
    extra_life_playing = 1;
    // Started as a loop so that stop_effect has a loop flag to clear; it leaves extra_life_playing
    // to the next one-shot that plays out.
    start_effect(extra_life_like.sample, 1);
    mix_block();
    stop_effect();
    for (uint8_t b : mix_blocks(3)) ASSERT_EQ(b, 128);
    EXPECT_EQ(fx_remaining, 0);
    EXPECT_EQ(mixer_state.fx_loop, 0);
    EXPECT_EQ(extra_life_playing, 1);

    start_effect(chomp_like.sample, 0);
    mix_blocks(2);
    EXPECT_EQ(extra_life_playing, 0);
}

TEST_F(MixerTest, SilencingTheMixerStopsBothChannelsAndTheExtraLifeTune) {
    TestSample bg = ramp(3104);
    TestSample fx = ramp(11024);
    start_background(bg.sample, 1);
    start_effect(fx.sample, 1);
    extra_life_playing = 1;
    mix_block();
    silence_mixer();
    // Checked before any further mix_block, so silence_mixer itself must have overwritten the
    // block already mixed.
    for (uint8_t b : mixer_state.mix_buffer) ASSERT_EQ(b, 128) << "the block the card plays next";
    // Unlike stop_effect, silence_mixer clears this flag at once, without waiting for a one-shot
    // to end.
    EXPECT_EQ(extra_life_playing, 0);
    for (uint8_t b : mix_blocks(20)) ASSERT_EQ(b, 128);
}

} // namespace
