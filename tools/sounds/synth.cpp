#include "synth.h"

#include <algorithm>
#include <cmath>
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

// Softens the jump of a naive wave at a discontinuity (polynomial band-limited step), which
// keeps high pulse notes and sweeps from folding back into harsh low whistles.
double blep(double t, double dt) {
    if (dt <= 0) return 0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

double wrap01(double x) {
    return x - std::floor(x);
}

// Each wave reads 0 at phase 0 (pulse: its rising edge) and averages 0 over a cycle.
double oscillator(Wave wave, double phase, double dt, double duty) {
    switch (wave) {
    case Wave::Pulse: {
        double v = phase < duty ? 1.0 : -1.0;
        v += blep(phase, dt) - blep(wrap01(phase - duty), dt);
        return v - (2 * duty - 1);
    }
    case Wave::Triangle:
        if (phase < 0.25) return 4 * phase;
        if (phase < 0.75) return 2 - 4 * phase;
        return 4 * phase - 4;
    case Wave::Saw: {
        const double p = wrap01(phase + 0.5);
        return 2 * p - 1 - blep(p, dt);
    }
    case Wave::Sine: return std::sin(2 * std::numbers::pi * phase);
    case Wave::Noise: return 0; // handled by the caller, it has state
    }
    return 0;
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

class Voice {
  public:
    explicit Voice(const Event& e) : e_(e), held_t_(static_cast<double>(e.held) / kRate) {
        if (e.fills_loop) tune_to_whole_cycles();
    }

    // The next output sample, before the event's gain.
    double next(int64_t n) {
        const double t = static_cast<double>(n) / kRate;
        const double u = e_.held > 1 ? static_cast<double>(n) / static_cast<double>(e_.held) : 1;
        const double f = frequency(t, u) * pitch_scale_;
        const double dt = f / kRate;
        double v;
        if (e_.timbre.wave == Wave::Noise) {
            v = (lfsr_ & 1) ? 1.0 : -1.0;
            phase_ += std::min(dt, 1.0);
            if (phase_ >= 1) {
                phase_ -= 1;
                const unsigned bit = (lfsr_ ^ (lfsr_ >> 1)) & 1u;
                lfsr_ = (lfsr_ >> 1) | (bit << 14);
            }
        } else {
            v = oscillator(e_.timbre.wave, phase_, std::min(dt, 0.5),
                           std::clamp(e_.timbre.duty.at(u), 0.01, 0.99));
            phase_ = wrap01(phase_ + dt);
        }
        if (e_.timbre.drive > 1) v = std::tanh(e_.timbre.drive * v) / std::tanh(e_.timbre.drive);
        return v * envelope(e_.timbre.env, t, held_t_) * e_.timbre.gain;
    }

  private:
    double frequency(double t, double u) const {
        const Timbre& tb = e_.timbre;
        double semis = 0;
        if (tb.bend != 0 && tb.bend_time > 0)
            semis += tb.bend * std::max(0.0, 1 - t / tb.bend_time);
        if (tb.vibrato_depth > 0 && t > tb.vibrato_delay)
            semis += tb.vibrato_depth *
                     std::sin(2 * std::numbers::pi * vibrato_rate_ * (t - tb.vibrato_delay));
        return e_.freq.at(u) * std::exp2(semis / 12);
    }

    // A looping sample repeats seamlessly only if the wave, and any vibrato, end exactly where
    // they began; the nudge is a small fraction of a semitone.
    void tune_to_whole_cycles() {
        const double span = static_cast<double>(e_.held) / kRate;
        if (e_.timbre.vibrato_depth > 0)
            vibrato_rate_ = std::max(1.0, std::round(vibrato_rate_ * span)) / span;
        double cycles = 0;
        for (int64_t n = 0; n < e_.held; ++n) {
            const double u = static_cast<double>(n) / static_cast<double>(e_.held);
            cycles += frequency(static_cast<double>(n) / kRate, u) / kRate;
        }
        if (cycles > 0) pitch_scale_ = std::max(1.0, std::round(cycles)) / cycles;
    }

    const Event& e_;
    double held_t_;
    double vibrato_rate_ = e_.timbre.vibrato_rate;
    double pitch_scale_ = 1;
    double phase_ = 0;
    unsigned lfsr_ = 0x7fff;
};

} // namespace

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
        Voice voice(e);
        for (int64_t n = 0; n < span; ++n) {
            const double v = voice.next(n) * e.gain;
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

std::vector<uint8_t> render(const Score& score) {
    const std::vector<double> m = mix(score);
    double loudest = 0;
    for (double v : m) loudest = std::max(loudest, std::abs(v));
    if (loudest < 1e-9) throw SourceError(score.last_line, "the sample renders as silence");
    std::vector<double> level(m.size());
    for (size_t i = 0; i < m.size(); ++i) level[i] = m[i] / loudest;
    if (score.limit_db > 0) {
        // Where voices pile up the mix spikes far above its body; lifting the body and rounding
        // off those spikes above a knee makes the whole sample louder without clipping.
        constexpr double kKnee = 0.6;
        const double boost = std::pow(10.0, score.limit_db / 20);
        double top = 0;
        for (double& v : level) {
            const double a = std::abs(v) * boost;
            const double r =
                a <= kKnee ? a : kKnee + (1 - kKnee) * std::tanh((a - kKnee) / (1 - kKnee));
            v = std::copysign(r, v);
            top = std::max(top, r);
        }
        for (double& v : level) v /= top;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(m.size());
    for (double v : level)
        bytes.push_back(static_cast<uint8_t>(kSilence + std::lround(v * score.peak)));
    return bytes;
}

} // namespace soundgen
