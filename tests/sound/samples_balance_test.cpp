// The balance of the sample bank, measured without listening: each sample's A-weighted loudness
// against the target its source sets, the effects standing out over both sirens, and no glide
// folding sound back from above half the sample rate. Built only into samples_tests, which
// links the generator's library; elsewhere this file compiles to nothing.
#ifdef GLOUTO_SAMPLES_SYNTH_TESTS
#include "measure.h"
#include "parse.h"
#include "sound/samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace {

soundgen::Score source_of(const Sample& s) {
    std::ifstream in(std::string(GLOUTO_SOUND_SOURCES) + "/" + s.name + ".snd");
    std::ostringstream text;
    text << in.rdbuf();
    return soundgen::parse(text.str());
}

double loudness(const Sample& s) {
    return soundgen::a_weighted_rms_db(s.data, s.length);
}

// What the game plays over the siren or the fright siren.
const Sample* const kOverTheSirens[] = {&chomp, &ghost_eaten_sound, &fruit_sound,
                                        &extra_life_sound};

TEST(SamplesBalance, EverySampleHasTheLoudnessItsSourceSets) {
    for (const Sample* s : sample_bank) {
        SCOPED_TRACE(s->name);
        const soundgen::Score score = source_of(*s);
        ASSERT_TRUE(score.loudness_db.has_value()) << "scaled by peak, not by loudness";
        EXPECT_NEAR(loudness(*s), *score.loudness_db, 0.1);
    }
}

TEST(SamplesBalance, TheEffectsStandOutOverBothSirensByAboutThreeDecibels) {
    const double sirens = std::max(loudness(siren), loudness(fright_siren));
    EXPECT_NEAR(loudness(siren), loudness(fright_siren), 1) << "the energizer brings no swell";
    for (const Sample* s : kOverTheSirens) {
        EXPECT_GT(loudness(*s) - sirens, 2.5) << s->name;
        EXPECT_LT(loudness(*s) - sirens, 4) << s->name;
    }
}

TEST(SamplesBalance, NoGlideFoldsSoundBack) {
    int judged = 0;
    for (const Sample* s : sample_bank) {
        for (const soundgen::Glide& g : soundgen::measure_glides(source_of(*s))) {
            if (g.fold.frames == 0) continue;
            ++judged;
            EXPECT_LT(g.fold.worst_db, -50) << s->name << ".snd line " << g.line << ", " << g.low_hz
                                            << ".." << g.high_hz << " Hz";
        }
    }
    EXPECT_GT(judged, 20) << "the sirens' sweeps, the slides and the swoops are all judged";
}

} // namespace
#endif
