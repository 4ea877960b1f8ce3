/*
 * Counts retraces around wait_frames: zero and negative counts let none pass, and the closing
 * check for exactly 7 relies on the count standing at zero after the session reset.
 */
#include "gfx/pacing.h"

#include <gtest/gtest.h>

#include "flow/program.h"
#include "pc/clock.h"
#include "pc/retrace.h"
#include "session/run/run.h"

namespace {

class Pacing : public ::testing::Test {
  protected:
    void SetUp() override { session::reset_session(); }
};

TEST_F(Pacing, WaitFramesOfZeroOrLessReturnsAtOnce) {
    for (int16_t n : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        const uint32_t before = pc::retrace_count();
        wait_frames(n);
        EXPECT_EQ(pc::retrace_count(), before);
    }
    wait_frames(7);
    EXPECT_EQ(pc::retrace_count(), 7u);
}

} // namespace
