/*
 * Checks a generator that keeps 250 sixteen-bit words and the smaller LCG that fills them. Each
 * rand250 call XORs the word at the index with the one 103 places on, wrapping at 250, stores the
 * result in place and returns it. r250_init draws the words from the LCG and then forces a fixed
 * bit pattern on some of them. Both generators share random_state, so each test starts from a
 * reset session.
 */
#include "game/random.h"

#include <gtest/gtest.h>

#include "flow/program.h"
#include "session/run/run.h"

namespace {

class Random : public ::testing::Test {
  protected:
    void SetUp() override { session::reset_session(); }
};

TEST_F(Random, BuiltInStateHasItsKnownWords) {
    const uint16_t first_ten[] = {0x3BC5, 0xE1A4, 0x2AA9, 0xDC19, 0x4B74,
                                  0xA892, 0xD5C7, 0xC064, 0x7E68, 0xC1AE};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r250_builtin_state[i], first_ten[i]) << i;
    const uint16_t diagonal[] = {0xDC19, 0x6678, 0x2858, 0x149D, 0x0D90, 0x06B6, 0x0284, 0x011E,
                                 0x0092, 0x0065, 0x0030, 0x001E, 0x000B, 0x0004, 0x0003, 0x0001};
    // Words 3, 14, 25 and so on to 168: in word 11 * j + 3 the highest set bit is bit 15 - j, from
    // 0xDC19 down to 1.
    for (int j = 0; j < 16; ++j) EXPECT_EQ(r250_builtin_state[11 * j + 3], diagonal[j]) << j;
    EXPECT_EQ(random_state.r250_index, 0);
    EXPECT_EQ(random_state.lcg_seed, 1u);
}

TEST_F(Random, FirstDrawIsWordZeroXorWord103) {
    const uint16_t expected =
        static_cast<uint16_t>(r250_builtin_state[0] ^ r250_builtin_state[103]);
    EXPECT_EQ(rand250(), expected);
    EXPECT_EQ(random_state.r250_state[0], expected);
    EXPECT_EQ(random_state.r250_index, 1);
}

TEST_F(Random, PartnerWordsAndIndexWrap) {
    struct Case {
        // 146 + 103 is 249, the last word; 147 + 103 is 250 and wraps to 0; 249 + 103 wraps to
        // 102.
        int16_t index;
        int partner;
    } cases[] = {{146, 249}, {147, 0}, {249, 102}};
    for (const Case& c : cases) {
        reset_random();
        random_state.r250_index = c.index;
        // Computed before the draw, which overwrites the word at the index.
        const uint16_t expected = static_cast<uint16_t>(random_state.r250_state[c.index] ^
                                                        random_state.r250_state[c.partner]);
        EXPECT_EQ(rand250(), expected) << c.index;
        EXPECT_EQ(random_state.r250_index, c.index == 249 ? 0 : c.index + 1);
    }
}

TEST_F(Random, TwoHundredFiftyDrawsReplaceEveryWordOnce) {
    uint16_t before[r250_words];
    std::copy(random_state.r250_state, random_state.r250_state + r250_words, before);
    uint16_t draws[r250_words];
    for (auto& d : draws) d = rand250();
    for (int i = 0; i < r250_words; ++i) EXPECT_EQ(random_state.r250_state[i], draws[i]) << i;
    EXPECT_EQ(random_state.r250_index, 0);
}

TEST_F(Random, LcgStaysBelow32768) {
    lcg_srand(0xFFFF);
    EXPECT_EQ(random_state.lcg_seed, 0xFFFFu); // widened with zeros
    for (int i = 0; i < 100000; ++i) ASSERT_LE(lcg_rand(), 32767);
}

TEST_F(Random, InitBuildsTheDiagonalForm) {
    for (uint16_t seed : {uint16_t{0}, uint16_t{1}, uint16_t{12345}, uint16_t{65535}}) {
        r250_init(seed);
        EXPECT_EQ(random_state.r250_index, 0);
        // Word 11 * j + 3 has bit 15 - j set and all higher bits clear. So word 168 (j = 15) is
        // exactly 1, word 157 is 2 or 3, and word 146 is 4 to 7.
        EXPECT_NE(random_state.r250_state[3] & 0x8000, 0);
        EXPECT_EQ(random_state.r250_state[168], 1);
        EXPECT_TRUE(random_state.r250_state[157] == 2 || random_state.r250_state[157] == 3);
        EXPECT_GE(random_state.r250_state[146], 4);
        EXPECT_LE(random_state.r250_state[146], 7);
    }
    // This seed rebuilds the built-in table word for word.
    r250_init(12345);
    for (int i = 0; i < r250_words; ++i)
        EXPECT_EQ(random_state.r250_state[i], r250_builtin_state[i]) << i;
}

TEST_F(Random, ExactlyHalfwayDoesNotSetTheHighBit) {
    // Find a seed whose second-pass draw for word 0 is exactly 0x4000, and check bit 15 stays off.
    for (uint32_t seed = 0; seed < 65536; ++seed) {
        lcg_srand(static_cast<uint16_t>(seed));
        // Skips the first pass, one draw per word; the next draw is the one that decides bit 15 of
        // word 0.
        for (int i = 0; i < r250_words; ++i) lcg_rand();
        if (lcg_rand() != 0x4000) continue;
        r250_init(static_cast<uint16_t>(seed));
        // Seeds again because r250_init has moved the LCG on; its first draw must equal word 0
        // unchanged.
        lcg_srand(static_cast<uint16_t>(seed));
        EXPECT_EQ(random_state.r250_state[0] & 0x8000, 0) << seed;
        EXPECT_EQ(random_state.r250_state[0], lcg_rand());
        return;
    }
    GTEST_SKIP() << "no 16-bit seed draws exactly 0x4000 there";
}

} // namespace
