// Helpers shared by the maze, player, bonus and round tests: a clean program for every test,
// a predictable random sequence, sprite checks on back_buffer, and input and observers for
// rounds run in-process on the headless machine.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "flow/program.h"
#include "game/random.h"
#include "gfx/frame_buffer.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/retrace.h"
#include "session/run/run.h"

namespace glouto_test {

// The next rand250 draws return `values`, in order: each drawn word's partner 103 places on
// is zero, and so is every other word.
inline void queue_random(std::initializer_list<uint16_t> values) {
    for (auto& w : random_state.r250_state) w = 0;
    random_state.r250_index = 0;
    int i = 0;
    for (uint16_t v : values) random_state.r250_state[i++] = v;
}

// The 16 x 16 block of back_buffer at (x, y).
inline std::array<uint8_t, 256> block_at(int x, int y) {
    std::array<uint8_t, 256> out{};
    for (int r = 0; r < 16; ++r) {
        std::memcpy(out.data() + 16 * r, frame_buffer_state.back_buffer + (y + r) * 320 + x, 16);
    }
    return out;
}

inline void put_block(int x, int y, const std::array<uint8_t, 256>& block) {
    for (int r = 0; r < 16; ++r) {
        std::memcpy(frame_buffer_state.back_buffer + (y + r) * 320 + x, block.data() + 16 * r, 16);
    }
}

// What `sprite` drawn with offset 0 over `background` looks like.
inline std::array<uint8_t, 256> rendered(const std::array<uint8_t, 256>& background,
                                         uint8_t sprite) {
    std::array<uint8_t, 256> saved = block_at(0, 0);
    put_block(0, 0, background);
    draw_sprite(0, 0, sprite, 0);
    std::array<uint8_t, 256> out = block_at(0, 0);
    put_block(0, 0, saved);
    return out;
}

inline bool all_black(const std::array<uint8_t, 256>& block) {
    for (uint8_t b : block) {
        if (b != 0) return false;
    }
    return true;
}

// Input and observation of a round run in-process: key events by retrace, an observer called
// at every retrace, and a retrace limit that leaves through pc::LeaveRequest.
struct KeyEvent {
    uint32_t retrace;
    bool press;
    uint8_t make_code;
};

struct RoundRig {
    std::vector<KeyEvent> events;
    std::function<void(uint32_t)> observer;
    uint32_t limit = 20000;
};

inline RoundRig& rig() {
    static RoundRig r;
    return r;
}

inline void rig_hook(uint32_t retrace) {
    RoundRig& r = rig();
    for (const KeyEvent& e : r.events) {
        if (e.retrace != retrace) continue;
        if (e.press) {
            pc::key_press(e.make_code);
        } else {
            pc::key_release(e.make_code);
        }
    }
    if (r.observer) r.observer(retrace);
    if (retrace >= r.limit) pc::request_leave();
}

inline void press_at(uint32_t retrace, uint8_t make_code) {
    rig().events.push_back({retrace, true, make_code});
}
inline void release_at(uint32_t retrace, uint8_t make_code) {
    rig().events.push_back({retrace, false, make_code});
}
inline void tap_at(uint32_t retrace, uint8_t make_code) {
    press_at(retrace, make_code);
    release_at(retrace + 1, make_code);
}

// Every test starts from a clean program, with the rig installed on the machine's retrace.
class CleanProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        session::reset_session();
        rig() = RoundRig{};
        pc::add_retrace_hook(pc::RetraceStage::after_devices, rig_hook);
    }
    void TearDown() override {
        pc::remove_retrace_hook(pc::RetraceStage::after_devices, rig_hook);
        rig() = RoundRig{};
    }
};

} // namespace glouto_test
