// The synthesiser behind the sample bank: pitch, timing, level, loops, and the faults it
// reports in a source. Built only into samples_tests, which links the generator's library;
// elsewhere this file compiles to nothing.
#ifdef GLOUTO_SAMPLES_SYNTH_TESTS
#include "measure.h"
#include "parse.h"
#include "synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using soundgen::note_frequency;
using soundgen::parse;
using soundgen::render;
using soundgen::SourceError;

// Chains both stages, so a SourceError thrown by either parse or render reaches the caller. The
// fault table relies on this, as it does not care which stage objects.
std::vector<uint8_t> bytes_of(const std::string& source) {
    return render(parse(source));
}

// Bytes at exactly 128 are skipped, so a wave that touches silence on its way through counts once:
// 130, 128, 126 is one crossing. Reads [from, to) without wrapping, so to must not exceed the size
// of b.
int crossings(const std::vector<uint8_t>& b, size_t from, size_t to) {
    int count = 0, last = 0;
    for (size_t i = from; i < to; ++i) {
        const int v = b[i] - 128;
        if (v == 0) continue;
        if (last != 0 && (v > 0) != (last > 0)) ++count;
        last = v;
    }
    return count;
}

// Peak as the largest distance from 128 on either side, in byte steps; an empty vector gives 0.
int loudest(const std::vector<uint8_t>& b) {
    int m = 0;
    for (uint8_t v : b) m = std::max(m, std::abs(v - 128));
    return m;
}

// Root mean square in the same byte steps as loudest. b must not be empty, since the sum is
// divided by its size.
double rms(const std::vector<uint8_t>& b) {
    double s = 0;
    for (uint8_t v : b) s += (v - 128.0) * (v - 128.0);
    return std::sqrt(s / static_cast<double>(b.size()));
}

// The octave number belongs to the letter, before the accidental moves it: Cb4 is the B just under
// C4 (246.942 Hz) and B#3 is C4 itself (261.626 Hz). The refused names cover a wrong letter, an
// octave above 8, lower case, a missing octave or letter, two accidentals, a stray character, two
// digits and nothing at all.
TEST(SamplesSynth, NamesNotesOnTheEqualTemperedScaleFromA440) {
    const struct {
        const char* name;
        double hz;
    } kNotes[] = {{"A4", 440.0},    {"A5", 880.0},    {"A0", 27.5},     {"C4", 261.626},
                  {"F#5", 739.989}, {"Bb3", 233.082}, {"A#3", 233.082}, {"Cb4", 246.942},
                  {"B#3", 261.626}, {"C0", 16.352},   {"B8", 7902.133}};
    for (const auto& n : kNotes) EXPECT_NEAR(note_frequency(n.name), n.hz, 0.001) << n.name;
    for (const char* bad : {"H4", "C9", "c4", "C", "4", "C#b4", "Cx4", "C44", ""})
        EXPECT_THROW(note_frequency(bad), std::invalid_argument) << bad;
}

// Two zero crossings a cycle: one second of a tone counts twice its frequency.
TEST(SamplesSynth, EveryWaveSoundsAtItsPitch) {
    // Each entry is pasted after "wave ", so one that needs a further setting carries it on a line
    // of its own, as the pulse does with its duty.
    for (const char* wave : {"square", "pulse\n duty 0.2", "triangle", "saw", "sine"}) {
        const auto b = bytes_of(std::string("length 8000\ntone\n wave ") + wave +
                                "\n freq 440\n dur 1\nend\n");
        EXPECT_NEAR(crossings(b, 0, b.size()), 880, 2) << wave;
    }
}

// The strength of one frequency in the bytes (Goertzel's single-bin transform).
double strength(const std::vector<uint8_t>& b, double hz) {
    // The angle the probed frequency turns through in one sample, at 8000 samples a second.
    const double w = 2 * std::acos(-1.0) * hz / 8000;
    double s1 = 0, s2 = 0;
    for (uint8_t v : b) {
        // A resonator tuned to hz: s1 and s2 hold its last two outputs, and a component at hz
        // builds up in them while others largely cancel.
        const double s0 = (v - 128.0) + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Magnitude from the two final states. It is not divided by the length, so compare strengths
    // only within one buffer or between buffers of equal size.
    return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2);
}

// A naive square at 2300 Hz folds its third harmonic (6900 Hz) back down to 1100 Hz at a
// third of the fundamental's strength, an out-of-tune whistle; the synthesiser builds its waves
// only from harmonics that fit under 4000 Hz, so nothing folds back at all.
TEST(SamplesSynth, HighWavesFoldNothingBack) {
    for (const char* wave : {"square", "saw", "triangle\n drive 4"}) {
        const auto b = bytes_of(std::string("length 8000\ntone\n wave ") + wave +
                                "\n freq 2300\n dur 1\nend\n");
        // As a ratio the unscaled strengths cancel out. 0.003 is about -50 dB, far under the third
        // that a naive square would leave.
        EXPECT_LT(strength(b, 1100), 0.003 * strength(b, 2300)) << wave;
    }
}

// Fills hz with the pitch at each sample, replacing what it held, so that fold_back can follow the
// glide. The pitch moves by equal ratios: from 1400 to 2600 Hz the halfway sample is at about 1908
// Hz, not 2000. The last sample stops just short of to_hz.
std::vector<double> sine_glide(double from_hz, double to_hz, size_t n, std::vector<double>& hz) {
    std::vector<double> x(n);
    hz.assign(n, 0);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        hz[i] =
            from_hz * std::pow(to_hz / from_hz, static_cast<double>(i) / static_cast<double>(n));
        x[i] = std::sin(2 * std::acos(-1.0) * phase);
        // Phase is summed in cycles from the pitch of each sample. Computing it as hz[i] * i
        // instead would give the wrong pitch while the glide moves.
        phase += hz[i] / 8000;
    }
    return x;
}

// The fold-back measure follows the pitch: a clean glide reads as clean, and a glide carrying
// the fold-back of its third harmonic (mirrored at 4000 Hz) reads at that fold-back's level.
TEST(SamplesSynth, FoldBackMeasureFindsWhatAGlideFoldsDown) {
    std::vector<double> hz;
    // Over this range the third harmonic runs from 4200 to 7800 Hz, wholly above half the sample
    // rate, so its mirror image is present from the first sample to the last.
    const auto clean = sine_glide(1400, 2600, 8000, hz);
    const auto measured = soundgen::fold_back(clean, hz, 200, 7800);
    EXPECT_GT(measured.frames, 10);
    EXPECT_LT(measured.worst_db, -80);

    for (double level_db : {-20.0, -40.0}) {
        std::vector<double> folded = clean;
        double phase = 0;
        for (size_t i = 0; i < folded.size(); ++i) {
            // The level is relative to the glide's amplitude of 1: -20 dB adds a sine of 0.1, and
            // -40 dB one of 0.01.
            folded[i] += std::pow(10.0, level_db / 20) * std::sin(2 * std::acos(-1.0) * phase);
            // The mirrored third harmonic moves against the glide: it falls from 3800 Hz to 200 Hz
            // while the glide rises from 1400 to 2600 Hz.
            phase += (8000 - 3 * hz[i]) / 8000;
        }
        EXPECT_NEAR(soundgen::fold_back(folded, hz, 200, 7800).worst_db, level_db, 1.5);
    }
    // Ten samples hold fewer than two cycles at about 1400 Hz. Zero frames means nothing was
    // judged, so callers check frames before they rely on worst_db.
    EXPECT_EQ(soundgen::fold_back(clean, hz, 200, 210).frames, 0) << "too few cycles to judge";
}

// Sweeps, slides and vibrato of every wave, fast and slow, stay clean at every pitch they pass.
TEST(SamplesSynth, GlidesAreBandLimitedAtTheirSoundingPitch) {
    // Each source holds a single sounding event and omits its length, which the loop puts in
    // front. The pitch moves by a sweep, by vibrato on a fixed frequency, or by a slide between
    // two notes of a voice; the second source glides its duty as well.
    const char* kGlides[] = {
        "tone\n wave pulse\n duty 0.25\n freq 300 2400\n dur 0.9\nend\n",
        "tone\n wave pulse\n duty 0.1 0.5\n freq 1500 300\n env 0.004 0 1 0.03\n dur 0.1\nend\n",
        "tone\n wave saw\n freq 240 1900\n dur 0.5\nend\n",
        "tone\n wave triangle\n drive 4\n freq 700 1180 700 smooth\n dur 0.9\nend\n",
        "tone\n wave square\n freq 880\n vibrato 9 2\n dur 0.9\nend\n",
        "tempo 60\ninstrument i\n wave pulse\n duty 0.25\nend\nvoice i\n E5>G6 1/4\nend\n",
    };
    for (const char* glide : kGlides) {
        SCOPED_TRACE(glide);
        const auto glides = soundgen::measure_glides(parse(std::string("length 8000\n") + glide));
        // Fatal on purpose: the lines below index glides[0].
        ASSERT_EQ(glides.size(), 1u);
        EXPECT_GT(glides[0].fold.frames, 0);
        EXPECT_LT(glides[0].fold.worst_db, -60);
    }
}

TEST(SamplesSynth, WeighsLoudnessLikeTheEar) {
    const struct {
        double hz, db;
    } kCurve[] = {{31.5, -39.4}, {100, -19.1}, {500, -3.2}, {1000, 0.0}, {2000, 1.2}, {4000, 1.0}};
    for (const auto& p : kCurve) EXPECT_NEAR(soundgen::a_weighting_db(p.hz), p.db, 0.15) << p.hz;

    // A full-scale sine is 3 dB under a full-scale square, then weighted.
    for (const auto& p : kCurve) {
        if (p.hz < 100 || p.hz >= 4000) continue; // 4000 Hz samples as zeros
        std::vector<double> sine(8000);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = std::sin(2 * std::acos(-1.0) * p.hz * static_cast<double>(i) / 8000);
        // The 3.01 dB is a sine's RMS, 1/√2 of its peak.
        EXPECT_NEAR(soundgen::a_weighted_rms_db(sine), p.db - 3.01, 0.15) << p.hz;
    }
    // A peak of 64 out of 128 is 6.02 dB under full scale and the sine takes off another 3.01; the
    // weighting at 1000 Hz is 0, which leaves -9.03.
    const std::vector<uint8_t> half_scale = bytes_of("length 8000\npeak 64\ntone\n wave sine\n"
                                                     " freq 1000\n dur 1\nend\n");
    EXPECT_NEAR(soundgen::a_weighted_rms_db(half_scale.data(), half_scale.size()), -9.03, 0.1);
}

// Scaled to the same loudness, a tone the ear hears less (500 Hz) needs a higher peak than one
// it hears more (2000 Hz): 4.4 dB, the difference of the weighting.
TEST(SamplesSynth, ScalesASampleToItsLoudness) {
    // Filled in loop order: peaks[0] is the 500 Hz tone, peaks[1] the 2000 Hz one. They come to
    // about 66 and 40 steps, a ratio of roughly 4.4 dB.
    int peaks[2] = {};
    int k = 0;
    for (const char* hz : {"500", "2000"}) {
        const auto b = bytes_of(std::string("length 8000\nloudness -12\ntone\n wave sine\n freq ") +
                                hz + "\n dur 1\nend\n");
        EXPECT_NEAR(soundgen::a_weighted_rms_db(b.data(), b.size()), -12, 0.1) << hz;
        peaks[k++] = loudest(b);
    }
    EXPECT_NEAR(20 * std::log10(double(peaks[0]) / peaks[1]), 4.4, 0.2);

    // A windowed block reaches its loudness over the bytes played, not the whole block.
    const auto cut = bytes_of("length 8000\nwindow 4000 4000\nloudness -12\n"
                              "tone\n wave sine\n freq 1000\n at 0.5\n dur 0.49\nend\n");
    EXPECT_NEAR(soundgen::a_weighted_rms_db(cut.data() + 4000, 4000), -12, 0.1);
}

TEST(SamplesSynth, NotesFollowTheTempoAndTheirDurations) {
    // At 120 quarter notes a minute a quarter note is 4000 samples.
    const auto b = bytes_of("length 16000\ntempo 120\n"
                            "instrument i\n wave square\n env 0.002 0 1 0.01\nend\n"
                            "voice i\n A4 1/4 r 1/4 A5 1/8 r 1/8 r 1/4 |\nend\n");
    // Half a second of 440 Hz at two crossings a cycle.
    EXPECT_NEAR(crossings(b, 0, 4000), 440, 2);
    // The envelope's last value is a release of 0.01 s, 80 samples that ring on after the note's
    // end at 4000. The second rest is checked from 10080 for the same reason.
    for (size_t i = 4080; i < 8000; ++i) ASSERT_EQ(b[i], 128) << "rest, at " << i;
    EXPECT_NE(b[8010], 128) << "the second note starts on time";
    EXPECT_NEAR(crossings(b, 8000, 10000), 440, 2) << "an octave up for half as long";
    for (size_t i = 10080; i < b.size(); ++i) ASSERT_EQ(b[i], 128) << "rest, at " << i;
}

TEST(SamplesSynth, SlidesRepeatsAndTranspositionMovePitch) {
    const auto slide = bytes_of("length 8000\ntempo 60\ninstrument i\n wave sine\nend\n"
                                "voice i\n A4>A5 1/4\nend\n");
    // Compares the first and last eighth of a second, since the pitch climbs throughout the note.
    EXPECT_LT(crossings(slide, 0, 1000), crossings(slide, 7000, 8000));

    const auto up = bytes_of("length 8000\ntempo 60\ninstrument i\n wave sine\nend\n"
                             "voice i transpose 12\n A4 1/4\nend\n");
    EXPECT_NEAR(crossings(up, 0, 8000), 1760, 2);

    // The count in repeat includes the first sounding: two tones of half a second fill the 8000
    // samples exactly. Step 12 raises the second by an octave, from 200 to 400 Hz.
    const auto steps = bytes_of("length 8000\ntone\n wave sine\n freq 200\n dur 0.5\n"
                                " repeat 2 every 0.5 step 12 fade 0.5\nend\n");
    EXPECT_NEAR(crossings(steps, 0, 4000), 200, 2);
    EXPECT_NEAR(crossings(steps, 4000, 8000), 400, 2);
    // The source sets no peak, so 50 is half of the default 100 that the unfaded first tone
    // reaches.
    EXPECT_NEAR(loudest(std::vector<uint8_t>(steps.begin() + 4000, steps.end())), 50, 1)
        << "the repeat is faded to half";
}

TEST(SamplesSynth, ScalesTheMixToThePeakWithoutClipping) {
    // Gains of 5 and 7 only set the balance between the tones; the mix is then scaled so its
    // loudest byte lands exactly on the peak, from 1 up to 120, the highest the parser accepts.
    for (int peak : {1, 37, 100, 120}) {
        const auto b =
            bytes_of("length 800\npeak " + std::to_string(peak) +
                     "\ntone\n wave saw\n freq 300\n gain 5\n dur 0.1\nend\n"
                     "tone\n wave pulse\n duty 0.1\n freq 450\n gain 7\n dur 0.1\nend\n");
        EXPECT_EQ(loudest(b), peak);
    }
}

// A steady tone with a few short bursts piled on it: the limiter lifts the tone and turns the
// gain down only around the bursts. It rides the gain instead of rounding off each peak, so a
// limited glide still folds nothing back.
TEST(SamplesSynth, TheLimiterLiftsTheBodyWithoutFoldingBack) {
    const std::string bursts = "length 8000\npeak 100\n"
                               "tone\n wave sine\n freq 200\n dur 1\nend\n"
                               "tone\n wave sine\n freq 600\n gain 3\n env 0.002 0 1 0.002\n"
                               " dur 0.01\n at 0.1\n repeat 4 every 0.25\nend\n";
    const auto plain = bytes_of(bursts);
    const auto limited = bytes_of(bursts + "limit 6\n");
    EXPECT_EQ(loudest(limited), 100);
    // Both versions peak at 100, so a higher RMS can come only from the steady tone between the
    // bursts being raised.
    EXPECT_GT(rms(limited), rms(plain) * 1.6);

    const soundgen::Score glide = parse("length 8000\nlimit 6\ntone\n wave pulse\n duty 0.25\n"
                                        " freq 659 784\n dur 0.9\nend\n");
    std::vector<double> heard = soundgen::levels(glide);
    // The glide is the only event and starts at sample 0, so its pitch track lines up with the
    // levels. It lasts 7200 samples, and the range 400 to 7000 stays inside it.
    EXPECT_LT(
        soundgen::fold_back(heard, soundgen::pitch_track(glide.events[0]), 400, 7000).worst_db,
        -60);
}

TEST(SamplesSynth, LoopsWrapTheirTailsAndJoinWholeCycles) {
    // A note released at the very end carries on at the start.
    const auto tail = bytes_of("length 1000\nloop\ntempo fit\n"
                               "instrument i\n wave square\n env 0 0 1 0.02\nend\n"
                               "voice i\n r 1/2 A4 1/2\nend\n");
    // The voice opens with a rest that lasts half the loop, so anything heard in the first 100
    // samples must be the release of A4, 160 samples long, wrapped round from the end.
    int start = 0;
    for (size_t i = 0; i < 100; ++i) start = std::max(start, std::abs(tail[i] - 128));
    EXPECT_GT(start, 20);

    // 437 Hz does not fit 1001 samples in whole cycles; the tone is nudged so it does.
    const auto ring = bytes_of("length 1001\nloop\ntone\n wave sine\n freq 437\n dur all\nend\n");
    EXPECT_EQ(ring.front(), 128);
    EXPECT_LE(std::abs(ring.back() - ring.front()), 36) << "one sample's step of the sine";
    EXPECT_NEAR(crossings(ring, 0, ring.size()), 2 * 437 * 1001 / 8000.0, 2);
}

TEST(SamplesSynth, AWindowedBlockIsACutFromALongerRecording) {
    // The tone starts 80 samples before the block and ends 720 after it, which only a windowed
    // block may do. At 510 Hz the block opens 5.1 cycles into the tone; at 500 Hz it would open
    // exactly on the start of a cycle.
    const std::string tone = "tone\n freq 510\n at -0.01\n dur 0.2\nend\n";
    const auto cut = bytes_of("length 800\nwindow 100 500\n" + tone);
    EXPECT_EQ(cut.size(), 800u);
    EXPECT_NE(cut.front(), 128) << "already sounding at the start of the block";
    EXPECT_THROW(bytes_of("length 800\n" + tone), SourceError);
}

// The line counts from 1 and is where the fault is reported, which need not be where the mistake
// was typed.
struct Fault {
    const char* source;
    int line;
    const char* message; // a fragment of it
};

// A bad setting is reported at its own line, a block that lacks something or does not fit at its
// opening line, and a fault of the whole source, such as a missing length or a silent mix, at the
// last line. Numbers in the messages follow from the source: 0.02 s is 160 samples, 60 past a
// length of 100, and two half notes overrun a 3/4 bar by 1/4.
const Fault kFaults[] = {
    {"tone\n freq 440\n dur 0.1\nend\n", 4, "never gives its 'length'"},
    {"length 0\n", 1, "between 1 and 65535"},
    {"length 100\nlength 100\n", 2, "given twice"},
    {"length 100\nlenght 100\n", 2, "unknown directive 'lenght'"},
    {"length 100\ntempo 90\ntempo fit\n", 3, "'tempo' is given twice"},
    {"length 100\npeak 121\n", 2, "between 1 and 120"},
    {"length 100\nwindow 50 60\ntone\n freq 1\n dur 0.01\nend\n", 2, "window runs past"},
    {"length 100\nend\n", 2, "without a block"},
    {"length 100\ntone\n freq 440\n dur 0.01\n", 2, "never closed"},
    {"length 100\ntone\n freq 440\nend now\n", 4, "stands alone"},
    {"length 100\ntone\n freq 440\n dur 0.01\n wave organ\nend\n", 5, "unknown wave 'organ'"},
    {"length 100\ntone\n freq 440\n dur 0.01\n env 0 0 1\nend\n", 5, "'env' takes"},
    {"length 100\ntone\n freq 440\n gain loud\n dur 0.01\nend\n", 4, "must be a number"},
    {"length 100\ntone\n freq 440\n pitch 3\n dur 0.01\nend\n", 4, "not a tone setting"},
    {"length 100\ntone\n dur 0.01\nend\n", 2, "no 'freq'"},
    {"length 100\ntone\n freq 440\nend\n", 2, "no 'dur'"},
    {"length 100\ntone\n freq 4200\n dur 0.01\nend\n", 3, "too high"},
    {"length 100\ntone\n freq 440\n dur 0.02\nend\n", 2, "60 samples past the end"},
    {"length 100\ntone\n freq 440\n at -0.001\n dur 0.001\nend\n", 2, "before the sample"},
    {"length 100\ntone\n freq 440\n gain 0\n dur 0.001\nend\n", 6, "renders as silence"},
    {"length 8000\nloudness -3\ntone\n wave sine\n freq 100\n dur 0.9\nend\n", 2,
     "needs the loudest byte 1223 steps from 128, more than 120"},
    {"length 100\npeak 90\nloudness -12\n", 3, "already set by line 2"},
    {"length 100\nloudness -12\nloudness -12\n", 3, "already set by line 2"},
    {"length 100\nloudness 0\n", 2, "between -40 and -1"},
    {"length 100\n", 1, "nothing sounds"},
    {"length 99\ninstrument i\nend\ninstrument i\nend\n", 4, "defined twice"},
    {"length 99\ninstrument i\n gate 2\nend\n", 3, "between 0.05 and 1"},
    {"length 99\ninstrument i\n freq 3\nend\n", 3, "not an instrument setting"},
    {"length 99\ninstrument i\nend\nvoice i\n C4 1/4\nend\n", 4, "needs a 'tempo'"},
    {"length 99\ntempo 99\nvoice j\n C4 1/4\nend\n", 3, "no instrument called 'j'"},
    {"length 99\ntempo 99\ninstrument i\nend\nvoice i loud\n C4 1/4\nend\n", 5,
     "not a voice option"},
    {"length 99\ntempo 99\ninstrument i\nend\nvoice i\n\n H4 1/4\nend\n", 7, "'H4' is not a note"},
    {"length 99\ntempo 99\ninstrument i\nend\nvoice i\n C4 C4 1/4\nend\n", 6, "needs a duration"},
    {"length 99\ntempo 99\ninstrument i\nend\nvoice i\n C4 1/0\nend\n", 6, "needs a duration"},
    {"length 99\ntempo 99\ninstrument i\nend\nvoice i\n C4 1/4 |\nend\n", 6,
     "bar line falls 1/4 into a bar of 1"},
    {"length 99\ntempo 99\nmeter 3/4\ninstrument i\nend\nvoice i\n C4 1/2 C4 1/2 |\nend\n", 7,
     "falls 1/4 into a bar of 3/4"},
    {"length 99\ntempo 99\ninstrument i\nend\nvoice i\n C4 1/4 ]x2\nend\n", 6, "no '[' to close"},
    {"length 99\ntempo 99\ninstrument i\nend\nvoice i\n [ C4 1/4\n C4 1/4\nend\n", 6,
     "never closed"},
    {"length 99\ntempo 99\ninstrument i\nend\nvoice i\n [ C4 1/4 ]x0\nend\n", 6, "close a repeat"},
    {"length 99\ntempo 99\ninstrument i\nend\nvoice i\n C4 1/4 @k C4 1/4\nend\n", 6,
     "no instrument called 'k'"},
    {"length 99\ntempo 99\ninstrument i\nend\nvoice i\n C8 1/4\nend\n", 6, "4186 Hz is too high"},
    {"length 99\nloop\ntempo 99\ninstrument i\nend\nvoice i\n C4 1/4\nend\n", 3,
     "needs 'tempo fit'"},
    {"length 99\nloop\ntempo fit\ninstrument i\nend\nvoice i\n C4 1/4\nend\n"
     "voice i\n C4 1/8\nend\n",
     9, "voice lasts 1/8 but the longest lasts 1/4"},
    {"length 99\nloop\ntone\n freq 300 600\n dur all\nend\n", 4, "must end on the pitch"},
    {"length 99\nloop\ntone\n freq 300\n env 0.1 0 1 0\n dur all\nend\n", 3,
     "cannot have an envelope"},
    {"length 99\nloop\nwindow 0 10\ntone\n freq 300\n dur all\nend\n", 3, "cannot have a window"},
    {"length 99\ntone\n freq 300\n dur 0.001\n repeat 3 each 0.1\nend\n", 5, "'repeat' takes"},
};

TEST(SamplesSynth, ReportsMalformedSourcesAtTheirLine) {
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.source);
        try {
            bytes_of(f.source);
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining rows
            // are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& e) {
            EXPECT_EQ(e.line(), f.line) << e.what();
            // Only a fragment is matched, so the rest of a message can be reworded without
            // touching the table.
            EXPECT_NE(std::string(e.what()).find(f.message), std::string::npos) << e.what();
        }
    }
}

TEST(SamplesSynth, CommentsStartWithAHashThatBeginsAWord) {
    // The sharp in F#4 sits inside a word and must survive, while the # signs after spaces and at
    // the start of the source open comments. Cut at the sharp, the note would lose its octave and
    // its duration.
    const auto b = bytes_of("# a sharp is not a comment\nlength 8000 # bytes\ntempo 60\n"
                            "instrument i\n wave sine\nend\nvoice i\n F#4 1/4 # F sharp\nend\n");
    EXPECT_NEAR(crossings(b, 0, 8000), 2 * note_frequency("F#4"), 2);
}

} // namespace
#endif
