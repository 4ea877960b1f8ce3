// The game's own stack: what a parked game holds in its frames comes back whole with a restore,
// exceptions stay on the stack they are thrown on or reach the host once, and bytes that are not
// a parked game of this stack are refused.
#include "session/travel/fiber.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fiber = session::fiber;

std::vector<int> steps; // what the game's loop saw, in order

// A nested loop whose counters live only in its frames, as the game's loops do.
void count_in_frames() {
    for (int outer = 0; outer < 3; ++outer) {
        for (int inner = 0; inner < 3; ++inner) {
            steps.push_back(outer * 10 + inner);
            fiber::park();
        }
    }
}

TEST(Fiber, ARestoredGameGoesOnFromTheCountersItsFramesHeld) {
    if (!fiber::frames_on_stack()) GTEST_SKIP() << "the sanitizer keeps locals off the stack";
    steps.clear();
    ASSERT_TRUE(fiber::start(count_in_frames));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(fiber::resume()); // parked after step 10
    std::vector<uint8_t> parked;
    fiber::save(parked);
    EXPECT_EQ(parked.size(), fiber::saved_size());
    while (fiber::resume()) {
    }
    ASSERT_EQ(steps.size(), 9u);
    steps.clear();
    ASSERT_TRUE(fiber::restore(parked.data(), parked.size()));
    while (fiber::resume()) {
    }
    EXPECT_EQ(steps, (std::vector<int>{11, 12, 20, 21, 22}));
}

void throw_and_catch_then_escape() {
    try {
        fiber::park();
        throw std::runtime_error("caught on the game's stack");
    } catch (const std::runtime_error&) {
        steps.push_back(1);
    }
    fiber::park();
    throw std::logic_error("left the game");
}

TEST(Fiber, ExceptionsStayOnTheGamesStackOrReachTheHostOnce) {
    steps.clear();
    ASSERT_TRUE(fiber::start(throw_and_catch_then_escape));
    ASSERT_TRUE(fiber::resume());
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_THROW(fiber::resume(), std::logic_error);
    EXPECT_FALSE(fiber::resume()); // finished
}

TEST(Fiber, BytesThatAreNoParkedGameOfThisStackAreRefused) {
    steps.clear();
    ASSERT_TRUE(fiber::start(count_in_frames));
    std::vector<uint8_t> parked;
    fiber::save(parked);
    const std::vector<uint8_t> whole = parked;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {{"cut short", {whole.begin(), whole.end() - 1}},
                               {"one byte too many", whole},
                               {"another stack's top", whole},
                               {"nothing", {}}};
    cases[1].bytes.push_back(0);
    cases[2].bytes[0] ^= 0x10;
    for (const Case& c : cases) {
        EXPECT_FALSE(fiber::restore(c.bytes.data(), c.bytes.size())) << c.what;
    }
    while (fiber::resume()) {
    }
    EXPECT_EQ(steps.size(), 9u) << "a refused restore changed the parked game";
}

TEST(Fiber, TheStackStandsAtItsFixedPlaceOnA64BitMachine) {
    if (sizeof(void*) != 8) GTEST_SKIP() << "a 32-bit machine takes the stack anywhere";
    EXPECT_TRUE(fiber::stack_at_fixed_place());
    EXPECT_EQ(fiber::stack_top() % 4096, 0u);
}

} // namespace
