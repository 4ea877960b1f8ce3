// Ear-free measures of rendered sound: A-weighted loudness, and the fold-back (aliasing) of a
// pitched sound whose pitch is known at every sample.
#pragma once
#include "synth.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace soundgen {

// The A-weighting curve: how much quieter (or louder) the ear hears a tone of this frequency
// than one at 1000 Hz, in dB.
double a_weighting_db(double hz);

// The A-weighted RMS level of a signal in dB relative to full scale, where full scale is a
// square wave swinging the whole range (a full-scale sine at 1000 Hz measures -3.01 dB).
// Levels are in units of full scale; bytes count 128 steps from silence as full scale.
double a_weighted_rms_db(const std::vector<double>& levels);
double a_weighted_rms_db(const uint8_t* bytes, size_t n);

// Fold-back of a pitched sound. The signal is resampled in step with its own pitch, so that its
// harmonics stand at whole multiples of the pitch however fast it glides; whatever lies between
// them is sound folded back from above half the sample rate (or other noise). Measured over
// frames of a few dozen cycles inside [from, to).
struct FoldBack {
    double worst_db = -200; // the worst frame's fold-back power, relative to its whole power
    int frames = 0;         // frames measured; 0 when the span holds too few cycles
};
FoldBack fold_back(const std::vector<double>& signal, const std::vector<double>& hz, size_t from,
                   size_t to);

// One pitched sound of a score whose pitch moves (a sweep, slide, bend or vibrato), measured
// alone over its steady part, between its attack and its release.
struct Glide {
    int line = 0;      // source line
    double low_hz = 0; // lowest and highest pitch sounded
    double high_hz = 0;
    FoldBack fold;
};
std::vector<Glide> measure_glides(const Score& score);

} // namespace soundgen
