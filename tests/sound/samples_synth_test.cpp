// The synthesiser behind the sample bank. Built only into samples_tests, which links the
// generator's library; elsewhere this file compiles to nothing.
#ifdef GLOUTO_SAMPLES_SYNTH_TESTS
#include "parse.h"
#include "synth.h"

#include <gtest/gtest.h>

TEST(SamplesSynth, ParsesAMinimalSource) {
    const soundgen::Score s = soundgen::parse("length 100\ntone\n freq 440\n dur 0.001\nend\n");
    EXPECT_EQ(s.length, 100);
}
#endif
