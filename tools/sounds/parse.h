// Reads a sound source (the .snd text format described in docs/sounds.md) into a Score.
#pragma once
#include "synth.h"

#include <string_view>

namespace soundgen {

// Throws SourceError naming the offending line when the source is malformed.
Score parse(std::string_view text);

// The frequency of a note name such as "A4" (440 Hz), "F#5" or "Bb3"; throws
// std::invalid_argument for anything else.
double note_frequency(std::string_view name);

} // namespace soundgen
