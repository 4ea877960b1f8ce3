#include "stress/random_input.h"
#include "pc/key_names.h"

#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "session/recordings/script.h"

namespace stress {

namespace {

// The keys the game reacts to somewhere, drawn far more often than the rest of the table.
const char* const game_keys[] = {"space", "i",      "p",  "a",    "s",     "j",    "z",    "c",
                                 "comma", "period", "up", "left", "right", "down", "enter"};

std::vector<std::string> other_keys(bool escape) {
    std::vector<std::string> names;
    for (int code = 1; code < 0x80; ++code) {
        const char* name = pc::key_name(static_cast<uint8_t>(code));
        if (name == nullptr) continue;
        const std::string n = name;
        if (n == "escape" && !escape) continue;
        names.push_back(n);
    }
    return names;
}

class Generator {
  public:
    explicit Generator(const ScriptShape& shape)
        : shape_(shape), rng_(shape.seed), others_(other_keys(shape.escape)) {}

    std::string run() {
        out_ << "# random input, seed " << shape_.seed << "\n";
        frame_ = 1;
        while (true) {
            frame_ += gap();
            if (frame_ > shape_.last_frame) break;
            event();
        }
        // Whatever is still held goes up at the end, if there is room.
        if (held_ && frame_ <= shape_.last_frame) line("release " + *held_);
        return out_.str();
    }

  private:
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    // Mostly short gaps (key bursts), now and then a long quiet stretch (let a round play).
    uint32_t gap() {
        const uint32_t roll = below(100);
        if (roll < 60) return below(shape_.mean_gap) + (roll < 10 ? 0u : 1u);
        if (roll < 95) return below(shape_.mean_gap * 3) + 1;
        return below(shape_.mean_gap * 40) + 1;
    }

    void line(const std::string& text) { out_ << frame_ << " " << text << "\n"; }

    std::string key() {
        if (below(10) < 8) {
            constexpr uint32_t count = sizeof game_keys / sizeof game_keys[0];
            // Escape, when allowed, is one of the keys the game reacts to most.
            const uint32_t pick = below(shape_.escape ? count + 1 : count);
            return pick == count ? "escape" : game_keys[pick];
        }
        return others_[below(static_cast<uint32_t>(others_.size()))];
    }

    uint32_t axis() {
        switch (below(4)) {
        case 0: return 1 + below(20);     // far left or top
        case 1: return 65535 - below(20); // far right or bottom
        default: return 1 + below(65535); // anywhere
        }
    }

    void event() {
        const uint32_t roll = below(100);
        if (roll < 45) {
            line("tap " + key());
        } else if (roll < 70) {
            // Hold a key: release the one held before (usually), press the new one.
            if (held_ && below(4) != 0) line("release " + *held_);
            held_ = key();
            line("press " + *held_);
        } else if (roll < 82) {
            if (held_) {
                line("release " + *held_);
                held_.reset();
            } else {
                line("release " + key()); // a key that was not down
            }
        } else if (roll < 88) {
            line("stick " + std::to_string(axis()) + " " + std::to_string(axis()));
        } else if (roll < 98) {
            line(below(2) == 0 ? "button down" : "button up");
        } else {
            line("stick off");
        }
    }

    ScriptShape shape_;
    std::mt19937 rng_; // its output is fixed by the standard for a given seed
    std::vector<std::string> others_;
    std::ostringstream out_;
    uint32_t frame_ = 0;
    std::optional<std::string> held_; // the key last pressed and not released
};

} // namespace

std::string random_script(const ScriptShape& shape) {
    return Generator(shape).run();
}

} // namespace stress
