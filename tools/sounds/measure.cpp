#include "measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace soundgen {
namespace {

using Complex = std::complex<double>;

// Fold-back analysis.
constexpr int kFrameCycles = 16;       // cycles in a frame: harmonics are 1/16 of an order wide
constexpr int kShortFrameCycles = 12;  // for glides too short for a full frame
constexpr int kHopDivisor = 4;         // frames overlap by three quarters
constexpr double kLineHalfWidth = 4.5; // bins either side of a whole order that belong to it
constexpr double kQuietFrameDb = -50;  // frames this far below the loudest are not judged
constexpr int kKernelHalfWidth = 160;  // taps either side of the interpolating sinc
constexpr double kKernelBeta = 9;      // Kaiser window: about 90 dB of image rejection
constexpr double kSettle = 0.002;      // seconds after the attack before a glide is judged
constexpr double kLeastLevel = 1e-3;   // envelope below which a glide is taken as silent
constexpr double kLeastGlide = 1.0005; // highest to lowest pitch of a glide, at least
constexpr double kOrderRoom = 1.25;    // orders resampled, over those up to half the rate

// The A-weighting curve's corner frequencies (Hz), and its lift to 0 dB at 1000 Hz.
constexpr double kCornerLow = 20.6;
constexpr double kCornerMid1 = 107.7;
constexpr double kCornerMid2 = 737.9;
constexpr double kCornerHigh = 12194.0;
constexpr double kWeightAt1000 = 2.0;

size_t next_power_of_two(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// In-place radix-2 transform; the size is a power of two.
void fft(std::vector<Complex>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex w = std::polar(1.0, angle * static_cast<double>(k));
                const Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

// 4-term Blackman-Harris: side lobes 92 dB down, main lobe 4 bins either side.
double blackman_harris(size_t i, size_t n) {
    const double x = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
}

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The signal between its samples: a Kaiser-windowed sinc, so sound near half the sample rate
// leaves no images of its own that would pass for fold-back. The kernel is tabulated finely
// and read with linear interpolation.
class Interpolator {
  public:
    explicit Interpolator(const std::vector<double>& x) : x_(x) {}

    double at(double t) const {
        const std::vector<double>& kernel = table();
        const auto centre = static_cast<int64_t>(std::floor(t));
        const auto lo = std::max<int64_t>(0, centre - kKernelHalfWidth + 1);
        const auto hi =
            std::min<int64_t>(static_cast<int64_t>(x_.size()) - 1, centre + kKernelHalfWidth);
        double sum = 0;
        for (int64_t k = lo; k <= hi; ++k) {
            const double pos = (t - static_cast<double>(k) + kKernelHalfWidth) * kKernelSteps;
            const auto i = static_cast<size_t>(pos);
            if (i + 1 >= kernel.size()) continue;
            const double f = pos - static_cast<double>(i);
            sum += x_[static_cast<size_t>(k)] * (kernel[i] + (kernel[i + 1] - kernel[i]) * f);
        }
        return sum;
    }

  private:
    static constexpr int kKernelSteps = 1024; // table entries a sample

    static const std::vector<double>& table() {
        static const std::vector<double> kernel = [] {
            const size_t n = 2 * kKernelHalfWidth * kKernelSteps + 1;
            std::vector<double> k(n);
            const double norm = bessel_i0(kKernelBeta);
            for (size_t i = 0; i < n; ++i) {
                const double d = static_cast<double>(i) / kKernelSteps - kKernelHalfWidth;
                const double r = d / kKernelHalfWidth;
                const double sinc =
                    d == 0 ? 1 : std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
                k[i] = sinc * bessel_i0(kKernelBeta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
            }
            return k;
        }();
        return kernel;
    }

    const std::vector<double>& x_;
};

// The signal read at `per_cycle` evenly spaced points of every cycle from phase `first` to
// `last`; phase[n] is the running phase at sample n, in cycles.
std::vector<double> resample_in_step(const std::vector<double>& signal,
                                     const std::vector<double>& phase, double first, double last,
                                     size_t per_cycle) {
    const Interpolator x(signal);
    std::vector<double> out;
    size_t n = 0;
    auto it = phase.begin();
    for (double c = first; c <= last;
         c = first + static_cast<double>(++n) / static_cast<double>(per_cycle)) {
        it = std::lower_bound(it, phase.end(), c);
        double t = static_cast<double>(phase.size() - 1);
        if (it == phase.begin()) {
            t = 0;
        } else if (it != phase.end()) {
            const auto k = static_cast<size_t>(it - phase.begin());
            const double a = phase[k - 1], b = phase[k];
            t = static_cast<double>(k - 1) + (b > a ? (c - a) / (b - a) : 0);
        }
        out.push_back(x.at(t));
    }
    return out;
}

struct Frame {
    double total = 0;
    double between = 0; // power between the harmonics
};

Frame order_spectrum(const std::vector<double>& steps, size_t first, int cycles, size_t per_cycle) {
    const size_t n = per_cycle * static_cast<size_t>(cycles);
    std::vector<Complex> a(n);
    for (size_t j = 0; j < n; ++j) a[j] = steps[first + j] * blackman_harris(j, n);
    fft(a);
    Frame f;
    for (size_t j = 1; j < n / 2; ++j) {
        const double power = std::norm(a[j]);
        const double order = static_cast<double>(j) / cycles;
        const double off = std::abs(order - std::round(order)) * cycles; // in bins
        f.total += power;
        if (off > kLineHalfWidth && order > 0.5) f.between += power;
    }
    return f;
}

// 0 at x = 0 rising smoothly to 1 at x = 1.
double ease(double x) {
    return (1 - std::cos(std::numbers::pi * std::clamp(x, 0.0, 1.0))) / 2;
}

// Eases the steady sound in before `from` and out after `to`: cut off abruptly, its start and
// end would ring through the frames next to them.
double fade(size_t i, size_t from, size_t to, size_t end) {
    if (i < from) return ease(static_cast<double>(i) / static_cast<double>(from));
    if (i <= to) return 1;
    const size_t tail = std::min(end - to, from + 1);
    return 1 - ease(static_cast<double>(i - to) / static_cast<double>(tail));
}

} // namespace

double a_weighting_db(double hz) {
    auto sq = [](double x) { return x * x; };
    const double f2 = sq(hz);
    const double num = sq(kCornerHigh) * sq(f2);
    const double den = (f2 + sq(kCornerLow)) *
                       std::sqrt((f2 + sq(kCornerMid1)) * (f2 + sq(kCornerMid2))) *
                       (f2 + sq(kCornerHigh));
    return 20 * std::log10(num / den) + kWeightAt1000;
}

double a_weighted_rms_db(const std::vector<double>& levels) {
    if (levels.empty()) return -200;
    std::vector<Complex> a(next_power_of_two(levels.size()));
    std::copy(levels.begin(), levels.end(), a.begin());
    fft(a);
    const size_t n = a.size();
    double power = 0;
    for (size_t k = 1; k < n; ++k) {
        const size_t bin = std::min(k, n - k);
        const double hz = static_cast<double>(bin) * kRate / static_cast<double>(n);
        power += std::norm(a[k]) * std::pow(10.0, a_weighting_db(hz) / 10);
    }
    // Parseval: the bins hold n times the signal's energy; the mean is over the signal's length.
    const double mean = power / static_cast<double>(n) / static_cast<double>(levels.size());
    return 10 * std::log10(std::max(mean, 1e-20));
}

double a_weighted_rms_db(const uint8_t* bytes, size_t n) {
    std::vector<double> levels(n);
    for (size_t i = 0; i < n; ++i) levels[i] = (bytes[i] - double(kSilence)) / kSilence;
    return a_weighted_rms_db(levels);
}

FoldBack fold_back(const std::vector<double>& signal, const std::vector<double>& hz, size_t from,
                   size_t to) {
    FoldBack result;
    to = std::min({to, signal.size(), hz.size()});
    if (from >= to) return result;
    std::vector<double> phase(hz.size() + 1, 0.0);
    for (size_t i = 0; i < hz.size(); ++i) phase[i + 1] = phase[i] + hz[i] / kRate;
    const double first = phase[from], last = phase[to];
    const int cycles = last - first >= kFrameCycles ? kFrameCycles : kShortFrameCycles;
    if (last - first < cycles) return result;
    const double lowest = *std::min_element(hz.begin() + static_cast<std::ptrdiff_t>(from),
                                            hz.begin() + static_cast<std::ptrdiff_t>(to));
    // Enough points a cycle to hold every order up to half the sample rate at the lowest pitch.
    const size_t per_cycle = next_power_of_two(
        static_cast<size_t>(std::ceil(kOrderRoom * kRate / std::max(lowest, 1.0))));
    const std::vector<double> steps = resample_in_step(signal, phase, first, last, per_cycle);
    std::vector<Frame> frames;
    const size_t frame = per_cycle * static_cast<size_t>(cycles);
    const size_t hop = frame / kHopDivisor;
    for (size_t at = 0; at + frame <= steps.size(); at += hop)
        frames.push_back(order_spectrum(steps, at, cycles, per_cycle));
    double loudest = 0;
    for (const Frame& f : frames) loudest = std::max(loudest, f.total);
    for (const Frame& f : frames) {
        if (f.total <= 0 || 10 * std::log10(f.total / loudest) < kQuietFrameDb) continue;
        ++result.frames;
        const double db = 10 * std::log10(std::max(f.between, 1e-30) / f.total);
        result.worst_db = std::max(result.worst_db, db);
    }
    return result;
}

std::vector<Glide> measure_glides(const Score& score) {
    std::vector<Glide> out;
    for (const Event& e : score.events) {
        if (e.timbre.wave == Wave::Noise) continue;
        const std::vector<double> hz = pitch_track(e);
        const int64_t settle = std::llround(kSettle * kRate);
        const int64_t first = std::llround(e.timbre.env.attack * kRate) + settle;
        const int64_t last = e.held - settle;
        if (first >= last) continue;
        const auto steady_from = static_cast<size_t>(first), steady_to = static_cast<size_t>(last);
        const auto [lo, hi] =
            std::minmax_element(hz.begin() + static_cast<std::ptrdiff_t>(steady_from),
                                hz.begin() + static_cast<std::ptrdiff_t>(steady_to));
        if (*hi < *lo * kLeastGlide) continue; // a steady pitch, not a glide
        Glide g;
        g.line = e.line;
        g.low_hz = *lo;
        g.high_hz = *hi;
        // Divided by its envelope, the sound's harmonics keep a steady level through the
        // frames, and the envelope's own spread round each harmonic does not count as noise.
        std::vector<double> sound = render_event(e);
        const std::vector<double> level = envelope_track(e);
        for (size_t i = 0; i < sound.size(); ++i)
            sound[i] = level[i] > kLeastLevel
                           ? sound[i] / level[i] * fade(i, steady_from, steady_to, sound.size())
                           : 0;
        g.fold = fold_back(sound, hz, steady_from, steady_to);
        out.push_back(g);
    }
    return out;
}

} // namespace soundgen
