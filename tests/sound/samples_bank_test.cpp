// Checks on the generated sample bank that need no listening: lengths and layout, headroom,
// clean starts and ends, seamless loops, and that the sirens really sweep.
#include "sound/samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct Expected {
    const Sample* sample;
    const char* name;
    uint16_t length;
    bool loops;
};

const Expected kBank[] = {
    {&intro_tune, "intro_tune", 33608, false},
    {&siren, "siren", 3103, true},
    {&fright_siren, "fright_siren", 1087, true},
    {&chomp, "chomp", 1652, false},
    {&death_tune, "death_tune", 12560, false},
    {&ghost_eaten_sound, "ghost_eaten_sound", 17841, false},
    {&extra_life_sound, "extra_life_sound", 11024, false},
    {&fruit_sound, "fruit_sound", 3600, false},
    {&intermission_tune, "intermission_tune", 42960, true},
    {&info_sound, "info_sound", 1466, false},
};

constexpr int kChompLead = 300;  // stored bytes before chomp.data
constexpr int kChompTrail = 320; // stored bytes after the played part

int level(const Sample& s, size_t i) {
    return static_cast<int>(s.data[i]) - 128;
}

// The sample-to-sample step that 99% of the steps within the sample stay under.
int typical_step(const Sample& s) {
    std::vector<int> steps;
    for (size_t i = 1; i < s.length; ++i) steps.push_back(std::abs(s.data[i] - s.data[i - 1]));
    std::sort(steps.begin(), steps.end());
    return steps[steps.size() * 99 / 100];
}

int peak_to_peak(const uint8_t* p, size_t n) {
    const auto [lo, hi] = std::minmax_element(p, p + n);
    return *hi - *lo;
}

// Sign changes around 128 in [from, from + n), reading round the loop.
int crossings(const Sample& s, size_t from, size_t n) {
    int count = 0, last = 0;
    for (size_t k = 0; k < n; ++k) {
        const int v = level(s, (from + k) % s.length);
        if (v == 0) continue;
        const int sign = v > 0 ? 1 : -1;
        if (last != 0 && sign != last) ++count;
        last = sign;
    }
    return count;
}

TEST(SamplesBank, ListsTheTenSamplesInOrderWithTheirLengths) {
    for (size_t i = 0; i < std::size(kBank); ++i) {
        SCOPED_TRACE(kBank[i].name);
        EXPECT_EQ(sample_bank[i], kBank[i].sample);
        EXPECT_STREQ(sample_bank[i]->name, kBank[i].name);
        EXPECT_EQ(sample_bank[i]->length, kBank[i].length);
    }
}

TEST(SamplesBank, ChompIsPlayedFromInsideItsLongerRecording) {
    EXPECT_EQ(chomp.data, chomp_block + kChompLead);
    EXPECT_EQ(kChompLead + chomp.length + kChompTrail, static_cast<int>(sizeof chomp_block));
    // The unplayed bytes carry on the recording: the end of one bite, the start of the next.
    EXPECT_GT(peak_to_peak(chomp_block, kChompLead), 40);
    EXPECT_GT(peak_to_peak(chomp.data + chomp.length, kChompTrail), 40);
}

// How loud each sample is, is measured in the balance tests; whatever its level, no byte comes
// near either end of the range, and the sound swings round silence.
TEST(SamplesBank, EverySampleStaysClearOfTheEndsAndCentred) {
    for (const Expected& e : kBank) {
        SCOPED_TRACE(e.name);
        const Sample& s = *e.sample;
        const auto [lo, hi] = std::minmax_element(s.data, s.data + s.length);
        EXPECT_GT(*hi - *lo, 60) << "barely audible";
        EXPECT_GE(*lo, 8);
        EXPECT_LE(*hi, 248);
        long sum = 0;
        for (size_t i = 0; i < s.length; ++i) sum += level(s, i);
        EXPECT_LT(std::abs(sum / static_cast<long>(s.length)), 3) << "off-centre by a DC offset";
    }
}

TEST(SamplesBank, OneShotsStartPromptlyFromSilenceAndFadeBackToIt) {
    for (const Expected& e : kBank) {
        if (e.loops) continue;
        SCOPED_TRACE(e.name);
        const Sample& s = *e.sample;
        EXPECT_LE(std::abs(level(s, 0)), 2);
        EXPECT_LE(std::abs(level(s, s.length - 1)), 2);
        for (size_t i = 0; i < 4; ++i) EXPECT_LE(std::abs(level(s, i)), 12) << "at " << i;
        size_t first = 0, last = 0;
        for (size_t i = 0; i < s.length; ++i) {
            if (std::abs(level(s, i)) <= 4) continue;
            if (first == 0) first = i;
            last = i;
        }
        EXPECT_LT(first, 160u) << "a late start: sound should follow its cue within 20 ms";
        EXPECT_GT(last, s.length - 1200u) << "a long silent tail";
    }
}

TEST(SamplesBank, LoopsWrapWithoutAStep) {
    for (const Expected& e : kBank) {
        if (!e.loops) continue;
        SCOPED_TRACE(e.name);
        const Sample& s = *e.sample;
        const int wrap = std::abs(s.data[0] - s.data[s.length - 1]);
        EXPECT_LE(wrap, std::max(4, typical_step(s)));
        // Neither side of the join sits on a loud part that merely happens to match.
        EXPECT_LE(std::abs(level(s, 0)), 40);
    }
}

// A continuous tone joins seamlessly only if its wave carries on through the join in step:
// the cycle that straddles it lasts as long as its neighbours, measured between rising zero
// crossings of the loop played twice.
TEST(SamplesBank, SirensKeepTheirWaveInStepAcrossTheJoin) {
    for (const Sample* s : {&siren, &fright_siren}) {
        SCOPED_TRACE(s->name);
        std::vector<double> rising;
        for (size_t i = 1; i < 2u * s->length; ++i) {
            const int a = level(*s, (i - 1) % s->length), b = level(*s, i % s->length);
            if (a < 0 && b >= 0) rising.push_back(static_cast<double>(i - 1) - a / double(b - a));
        }
        const auto join =
            std::upper_bound(rising.begin(), rising.end(), double(s->length)) - rising.begin() - 1;
        ASSERT_GE(join, 2);
        ASSERT_LT(join + 3, static_cast<long>(rising.size()));
        auto cycle = [&](long k) {
            return rising[static_cast<size_t>(k + 1)] - rising[static_cast<size_t>(k)];
        };
        const double around =
            (cycle(join - 2) + cycle(join - 1) + cycle(join + 1) + cycle(join + 2)) / 4;
        EXPECT_NEAR(cycle(join), around, 0.15 * around);
    }
}

// Zero crossings per eighth of the loop trace the pitch: it must climb to the middle of the
// loop and come back down.
TEST(SamplesBank, SirensRiseAndFallInPitch) {
    for (const Sample* s : {&siren, &fright_siren}) {
        SCOPED_TRACE(s->name);
        const size_t w = s->length / 8;
        std::vector<int> rate;
        // Window k is centred on k/8 of the loop.
        for (size_t k = 0; k < 8; ++k)
            rate.push_back(crossings(*s, (k * w + s->length - w / 2) % s->length, w));
        const auto hi = std::max_element(rate.begin(), rate.end()) - rate.begin();
        const auto lo = std::min_element(rate.begin(), rate.end()) - rate.begin();
        EXPECT_TRUE(hi >= 3 && hi <= 5) << "highest pitch in window " << hi;
        EXPECT_TRUE(lo <= 1 || lo >= 7) << "lowest pitch in window " << lo;
        EXPECT_GT(rate[static_cast<size_t>(hi)] * 10, rate[static_cast<size_t>(lo)] * 13);
    }
}

TEST(SamplesBank, FrightSirenIsMoreUrgentThanTheSiren) {
    const double siren_rate = crossings(siren, 0, siren.length) / double(siren.length);
    const double fright_rate =
        crossings(fright_siren, 0, fright_siren.length) / double(fright_siren.length);
    EXPECT_GT(fright_rate, siren_rate * 1.2) << "higher pitched";
    EXPECT_LT(fright_siren.length * 2, siren.length) << "a faster warble";
}

} // namespace
