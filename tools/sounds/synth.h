// The sound synthesiser behind glouto_soundgen: a parsed sound source is a Score, a list of
// Events (notes and effect tones) on a timeline; render() mixes them into 8-bit unsigned PCM.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace soundgen {

inline constexpr int kRate = 8000; // samples per second
inline constexpr int kSilence = 128;

// A fault in a sound source, tied to the source line that caused it.
class SourceError : public std::runtime_error {
  public:
    SourceError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
    int line() const { return line_; }

  private:
    int line_;
};

enum class Wave { Pulse, Triangle, Saw, Sine, Noise };
enum class Curve { Linear, Exp, Smooth };

// A value that moves through evenly spaced points while a sound is held; u runs 0..1.
struct Path {
    std::vector<double> points;
    Curve curve = Curve::Linear;
    double at(double u) const;
};

struct Envelope {
    double attack = 0;  // seconds from 0 to full level
    double decay = 0;   // seconds from full level down to sustain
    double sustain = 1; // level held until release, 0..1
    double release = 0; // seconds from the held level to 0, after the sound is let go
};

// How a sound is voiced; shared by instruments (tunes) and tones (effects).
struct Timbre {
    Wave wave = Wave::Pulse;
    Path duty{{0.5}, Curve::Linear}; // pulse width, 0..1
    double drive = 1;                // >1 saturates the wave towards a square
    Envelope env;
    double vibrato_rate = 0;  // Hz
    double vibrato_depth = 0; // semitones
    double vibrato_delay = 0; // seconds before the vibrato sets in
    double bend = 0;          // semitones the pitch starts away from its target
    double bend_time = 0;     // seconds the pitch takes to reach its target
    double gain = 1;
};

// One sound placed on the sample's timeline.
struct Event {
    int line = 0;      // source line, for error reports
    int64_t start = 0; // first sample; may lie outside the stored block
    int64_t held = 1;  // samples sounded before the release begins
    Path freq;         // Hz, over the held part
    Timbre timbre;
    double gain = 1;
    // Spans a looping sample from its first to its last byte: the pitch is nudged so the wave
    // completes a whole number of cycles and the loop joins without a step.
    bool fills_loop = false;
};

struct Score {
    int length = 0;        // bytes stored
    bool loop = false;     // sound past the end wraps round to the start
    int window_start = 0;  // first byte played
    int window_length = 0; // bytes played; 0 plays the whole block
    int peak = 100;        // loudest byte lies this many steps from 128
    // When set, the sample is scaled to this A-weighted loudness instead (dB against a
    // full-scale square, over the bytes played), and `peak` is not used.
    std::optional<double> loudness_db;
    int loudness_line = 0;
    double limit_db = 0; // boost before softly rounding off the rare loudest peaks
    int last_line = 1;   // for faults that belong to the whole source
    std::vector<Event> events;
};

// Samples the event sounds for, held part and release.
int64_t sounding_length(const Event& e);

// The pitch in Hz at every sample the event sounds for, vibrato, bend and the nudge of a tone
// that fills a loop included.
std::vector<double> pitch_track(const Event& e);

// The envelope's level, 0..1, at every sample the event sounds for.
std::vector<double> envelope_track(const Event& e);

// The event alone, at its own level, from its first sample to the end of its release.
std::vector<double> render_event(const Event& e);

// Mixes the events at their own levels, before scaling to the peak.
std::vector<double> mix(const Score& score);

// The loudest byte may lie this many steps from 128, which leaves the bytes clear of both ends.
inline constexpr int kMostSteps = 120;

// The finished sample in steps from 128, before rounding: the mix, limited if the score says
// so, scaled to its loudness or so that its loudest sample lies `peak` steps from 128.
std::vector<double> levels(const Score& score);

// The finished bytes: the levels rounded and centred on 128.
std::vector<uint8_t> render(const Score& score);

} // namespace soundgen
