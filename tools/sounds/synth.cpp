#include "synth.h"

#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace soundgen {

double Path::at(double u) const {
    if (points.empty()) return 0;
    if (points.size() == 1) return points.front();
    const double pos = std::clamp(u, 0.0, 1.0) * static_cast<double>(points.size() - 1);
    const auto i = std::min(static_cast<size_t>(pos), points.size() - 2);
    double f = pos - static_cast<double>(i);
    const double a = points[i], b = points[i + 1];
    switch (curve) {
    case Curve::Linear: return a + (b - a) * f;
    case Curve::Smooth: f = (1 - std::cos(std::numbers::pi * f)) / 2; [[fallthrough]];
    case Curve::Exp: return a * std::pow(b / a, f);
    }
    return a;
}

int64_t sounding_length(const Event& e) {
    return e.held + std::llround(e.timbre.env.release * kRate);
}

namespace {

// Every wave is built from its harmonics, and only those that sound below half the sample rate
// at the moment's pitch are played, so a glide never folds its upper harmonics back down. A
// harmonic fades out between these two frequencies as the pitch rises, rather than dropping
// out with a click; the fundamental always sounds.
constexpr double kHarmonicsFull = 3000; // Hz
constexpr double kHarmonicsGone = 3900; // Hz
constexpr int kShapePoints = 4096;      // points a cycle at which a shaped wave is analysed
constexpr int kMostHarmonics = 512;     // enough for any pitch down to 8 Hz
constexpr int kLimiterReach = 24;       // samples: the limiter's gain settles over 2 x 3 ms

double harmonic_gain(int n, double hz) {
    if (n == 1 || hz <= kHarmonicsFull) return 1;
    if (hz >= kHarmonicsGone) return 0;
    return (1 + std::cos(std::numbers::pi * (hz - kHarmonicsFull) /
                         (kHarmonicsGone - kHarmonicsFull))) /
           2;
}

int harmonics_below_nyquist(double lowest_hz) {
    return std::clamp(static_cast<int>(kHarmonicsGone / std::max(lowest_hz, 1.0)), 1,
                      kMostHarmonics);
}

// One cycle of a wave as drawn, before band-limiting: it reads 0 at phase 0 and, once driven,
// saturates towards a square.
double shape(Wave wave, double phase, double drive) {
    double v = 0;
    switch (wave) {
    case Wave::Triangle:
        v = phase < 0.25 ? 4 * phase : phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4;
        break;
    case Wave::Saw: v = phase < 0.5 ? 2 * phase : 2 * phase - 2; break;
    case Wave::Sine: v = std::sin(2 * std::numbers::pi * phase); break;
    case Wave::Pulse:
    case Wave::Noise: break; // built elsewhere
    }
    return drive > 1 ? std::tanh(drive * v) / std::tanh(drive) : v;
}

// The cosine and sine parts of a fixed wave's harmonics 1..count, index 0 unused.
struct Harmonics {
    std::vector<double> cos_part, sin_part;
};

Harmonics analyse(Wave wave, double drive, int count) {
    Harmonics h{std::vector<double>(static_cast<size_t>(count) + 1, 0.0),
                std::vector<double>(static_cast<size_t>(count) + 1, 0.0)};
    for (int j = 0; j < kShapePoints; ++j) {
        const double phase = (j + 0.5) / kShapePoints; // mid-points: a jump reads neither side
        const double v = shape(wave, phase, drive) * 2 / kShapePoints;
        for (int n = 1; n <= count; ++n) {
            const double angle = 2 * std::numbers::pi * n * phase;
            h.cos_part[static_cast<size_t>(n)] += v * std::cos(angle);
            h.sin_part[static_cast<size_t>(n)] += v * std::sin(angle);
        }
    }
    return h;
}

double wrap01(double x) {
    return x - std::floor(x);
}

double envelope(const Envelope& env, double t, double held_t) {
    auto on = [&](double x) {
        if (x < env.attack) return x / env.attack;
        x -= env.attack;
        if (x < env.decay) return 1 - (1 - env.sustain) * x / env.decay;
        return env.sustain;
    };
    if (t < held_t) return on(t);
    if (env.release <= 0) return 0;
    return std::max(0.0, on(held_t) * (1 - (t - held_t) / env.release));
}

double frequency(const Event& e, double vibrato_rate, int64_t n) {
    const Timbre& tb = e.timbre;
    const double t = static_cast<double>(n) / kRate;
    const double u = e.held > 1 ? static_cast<double>(n) / static_cast<double>(e.held) : 1;
    double semis = 0;
    if (tb.bend != 0 && tb.bend_time > 0) semis += tb.bend * std::max(0.0, 1 - t / tb.bend_time);
    if (tb.vibrato_depth > 0 && t > tb.vibrato_delay)
        semis += tb.vibrato_depth *
                 std::sin(2 * std::numbers::pi * vibrato_rate * (t - tb.vibrato_delay));
    return e.freq.at(u) * std::exp2(semis / 12);
}

class Voice {
  public:
    explicit Voice(const Event& e)
        : e_(e), held_t_(static_cast<double>(e.held) / kRate), track_(pitch_track(e)) {
        if (e.timbre.wave == Wave::Noise || track_.empty()) return;
        count_ = harmonics_below_nyquist(*std::min_element(track_.begin(), track_.end()));
        if (e.timbre.wave != Wave::Pulse) fixed_ = analyse(e.timbre.wave, e.timbre.drive, count_);
    }

    // The next output sample, before the event's gain.
    double next(int64_t n) {
        const double t = static_cast<double>(n) / kRate;
        const double u = e_.held > 1 ? static_cast<double>(n) / static_cast<double>(e_.held) : 1;
        const double hz = track_[static_cast<size_t>(n)];
        double v;
        if (e_.timbre.wave == Wave::Noise) {
            v = (lfsr_ & 1) ? 1.0 : -1.0;
            phase_ += std::min(hz / kRate, 1.0);
            if (phase_ >= 1) {
                phase_ -= 1;
                const unsigned bit = (lfsr_ ^ (lfsr_ >> 1)) & 1u;
                lfsr_ = (lfsr_ >> 1) | (bit << 14);
            }
        } else {
            v = e_.timbre.wave == Wave::Pulse
                    ? pulse(hz, std::clamp(e_.timbre.duty.at(u), 0.01, 0.99))
                    : fixed(hz);
            phase_ = wrap01(phase_ + hz / kRate);
        }
        return v * envelope(e_.timbre.env, t, held_t_) * e_.timbre.gain;
    }

  private:
    // A pulse high for `duty` of the cycle from phase 0, less its average.
    double pulse(double hz, double duty) const {
        const Turn step(phase_), width(duty);
        double c = 1, s = 0, cw = 1, sw = 0, sum = 0;
        for (int n = 1; n <= count_; ++n) {
            step.apply(c, s);
            width.apply(cw, sw);
            const double gain = harmonic_gain(n, n * hz);
            if (gain == 0) break;
            sum += gain * 2 / (std::numbers::pi * n) * (sw * c + (1 - cw) * s);
        }
        return sum;
    }

    double fixed(double hz) const {
        const Turn step(phase_);
        double c = 1, s = 0, sum = 0;
        for (int n = 1; n <= count_; ++n) {
            step.apply(c, s);
            const double gain = harmonic_gain(n, n * hz);
            if (gain == 0) break;
            const auto k = static_cast<size_t>(n);
            sum += gain * (fixed_.cos_part[k] * c + fixed_.sin_part[k] * s);
        }
        return sum;
    }

    // A turn by a share of a full circle: steps (c, s) = (cos x, sin x) on to the cosine and
    // sine of x plus the turn, so harmonic n's phase is reached by n steps.
    struct Turn {
        explicit Turn(double share)
            : ca(std::cos(2 * std::numbers::pi * share)),
              sa(std::sin(2 * std::numbers::pi * share)) {}
        void apply(double& c, double& s) const {
            const double next_c = c * ca - s * sa;
            s = s * ca + c * sa;
            c = next_c;
        }
        double ca, sa;
    };

    const Event& e_;
    double held_t_;
    std::vector<double> track_;
    int count_ = 0;
    Harmonics fixed_;
    double phase_ = 0;
    unsigned lfsr_ = 0x7fff;
};

} // namespace

// A looping sample repeats seamlessly only if the wave, and any vibrato, end exactly where they
// began; the nudge is a small fraction of a semitone.
std::vector<double> pitch_track(const Event& e) {
    double vibrato_rate = e.timbre.vibrato_rate;
    double pitch_scale = 1;
    if (e.fills_loop) {
        const double span = static_cast<double>(e.held) / kRate;
        if (e.timbre.vibrato_depth > 0)
            vibrato_rate = std::max(1.0, std::round(vibrato_rate * span)) / span;
        double cycles = 0;
        for (int64_t n = 0; n < e.held; ++n) cycles += frequency(e, vibrato_rate, n) / kRate;
        if (cycles > 0) pitch_scale = std::max(1.0, std::round(cycles)) / cycles;
    }
    std::vector<double> hz(static_cast<size_t>(sounding_length(e)));
    for (size_t n = 0; n < hz.size(); ++n)
        hz[n] = frequency(e, vibrato_rate, static_cast<int64_t>(n)) * pitch_scale;
    return hz;
}

std::vector<double> envelope_track(const Event& e) {
    const double held_t = static_cast<double>(e.held) / kRate;
    std::vector<double> level(static_cast<size_t>(sounding_length(e)));
    for (size_t n = 0; n < level.size(); ++n)
        level[n] = envelope(e.timbre.env, static_cast<double>(n) / kRate, held_t);
    return level;
}

std::vector<double> render_event(const Event& e) {
    Voice voice(e);
    std::vector<double> out(static_cast<size_t>(sounding_length(e)));
    for (size_t n = 0; n < out.size(); ++n) out[n] = voice.next(static_cast<int64_t>(n)) * e.gain;
    return out;
}

std::vector<double> mix(const Score& score) {
    const int64_t length = score.length;
    std::vector<double> out(static_cast<size_t>(length), 0.0);
    for (const Event& e : score.events) {
        const int64_t span = sounding_length(e);
        if (!score.loop && score.window_length == 0) {
            if (e.start < 0) throw SourceError(e.line, "sounds before the sample begins");
            if (e.start + span > length)
                throw SourceError(e.line, "sounds " + std::to_string(e.start + span - length) +
                                              " samples past the end of the sample");
        }
        const std::vector<double> sound = render_event(e);
        for (int64_t n = 0; n < span; ++n) {
            const double v = sound[static_cast<size_t>(n)];
            int64_t i = e.start + n;
            if (score.loop) {
                i %= length;
                if (i < 0) i += length;
            } else if (i < 0 || i >= length) {
                continue; // a windowed block is a cut from a longer recording
            }
            out[static_cast<size_t>(i)] += v;
        }
    }
    return out;
}

namespace {

// The lowest of x over the `reach` samples either side, or the mean over them; read round the
// loop when `loop` is set, and as 1 (full gain) past the ends otherwise.
std::vector<double> lowest_around(const std::vector<double>& x, int reach, bool loop) {
    std::vector<double> out(x.size());
    const auto n = static_cast<int64_t>(x.size());
    for (int64_t i = 0; i < n; ++i) {
        double low = 1;
        for (int64_t k = i - reach; k <= i + reach; ++k) {
            if (!loop && (k < 0 || k >= n)) continue;
            low = std::min(low, x[static_cast<size_t>((k % n + n) % n)]);
        }
        out[static_cast<size_t>(i)] = low;
    }
    return out;
}

std::vector<double> mean_around(const std::vector<double>& x, int reach, bool loop) {
    std::vector<double> out(x.size());
    const auto n = static_cast<int64_t>(x.size());
    for (int64_t i = 0; i < n; ++i) {
        double sum = 0;
        for (int64_t k = i - reach; k <= i + reach; ++k)
            sum += !loop && (k < 0 || k >= n) ? 1 : x[static_cast<size_t>((k % n + n) % n)];
        out[static_cast<size_t>(i)] = sum / (2 * reach + 1);
    }
    return out;
}

// Lifts the level by `db` and turns the gain down, smoothly and only for a few milliseconds,
// around the rare peaks where voices pile up, so that nothing passes full scale. The gain
// moves slowly next to the sound's pitches: unlike rounding off each peak, it adds no
// harmonics that would fold back. Each gain is the mean of lowest gains that all cover it,
// so it never lets a sample past full scale.
std::vector<double> limited(const std::vector<double>& level, double db, bool loop) {
    const double boost = std::pow(10.0, db / 20);
    std::vector<double> gain(level.size());
    for (size_t i = 0; i < level.size(); ++i)
        gain[i] = std::min(1.0, 1 / std::max(std::abs(level[i]) * boost, 1e-12));
    gain = lowest_around(gain, 2 * kLimiterReach, loop);
    gain = mean_around(mean_around(gain, kLimiterReach, loop), kLimiterReach, loop);
    std::vector<double> out(level.size());
    double top = 0;
    for (size_t i = 0; i < level.size(); ++i) {
        out[i] = level[i] * boost * gain[i];
        top = std::max(top, std::abs(out[i]));
    }
    for (double& v : out) v /= top;
    return out;
}

// The steps from 128 of the loudest byte that give the bytes played the score's loudness;
// `level` peaks at 1.
double steps_for_loudness(const Score& score, const std::vector<double>& level) {
    const auto first = level.begin() + score.window_start;
    const auto played = score.window_length ? first + score.window_length : level.end();
    const double now = a_weighted_rms_db(std::vector<double>(first, played));
    const double steps = kSilence * std::pow(10.0, (*score.loudness_db - now) / 20);
    if (std::lround(steps) > kMostSteps) {
        char what[160];
        std::snprintf(what, sizeof what,
                      "a loudness of %g dB needs the loudest byte %ld steps from 128, more than "
                      "%d: lower it, or lift the body of the mix with 'limit'",
                      *score.loudness_db, std::lround(steps), kMostSteps);
        throw SourceError(score.loudness_line, what);
    }
    return steps;
}

} // namespace

std::vector<double> levels(const Score& score) {
    const std::vector<double> m = mix(score);
    double loudest = 0;
    for (double v : m) loudest = std::max(loudest, std::abs(v));
    if (loudest < 1e-9) throw SourceError(score.last_line, "the sample renders as silence");
    std::vector<double> level(m.size());
    for (size_t i = 0; i < m.size(); ++i) level[i] = m[i] / loudest;
    if (score.limit_db > 0) level = limited(level, score.limit_db, score.loop);
    const double steps = score.loudness_db ? steps_for_loudness(score, level) : score.peak;
    for (double& v : level) v *= steps;
    return level;
}

std::vector<uint8_t> render(const Score& score) {
    std::vector<uint8_t> bytes;
    for (double v : levels(score)) bytes.push_back(static_cast<uint8_t>(kSilence + std::lround(v)));
    return bytes;
}

} // namespace soundgen
