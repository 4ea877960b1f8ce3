// Shared set-up for the ghost tests: a clean program with the maze loaded, and helpers to
// place ghosts, the player and the next random draws.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "flow/program.h"
#include "game/maze.h"
#include "game/player.h"
#include "game/random.h"
#include "game/state.h"
#include "gfx/assets.h"
#include "gfx/frame_buffer.h"
#include "ghosts/contact.h"
#include "ghosts/ghost.h"
#include "ghosts/motion.h"
#include "ghosts/steering.h"
#include "input/direction.h"
#include "session/run/run.h"

namespace ghost_test {

// A speed so large that the speed rule never rests: every call is a move frame.
constexpr int16_t always_moves = 1000;

class GhostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session::reset_session();
        reset_maze();
        player_state.player_x = 5; // bottom-left corner of the maze: far from every test position
        player_state.player_y = 173;
    }
};

inline uint16_t dir(Direction d) {
    return static_cast<uint16_t>(d);
}

// A free ghost at (x, y) heading d that moves at every call.
inline Ghost free_ghost(int16_t x, int16_t y, Direction d, int16_t personality) {
    Ghost g{};
    ghost_reset(g, x, y, always_moves, 0, personality);
    g.direction = dir(d);
    return g;
}

// The next three rand250 results become d0, d1, d2 (their partner words 103 on are 0).
inline void set_draws(uint16_t d0, uint16_t d1, uint16_t d2) {
    for (auto& w : random_state.r250_state) w = 0;
    random_state.r250_state[0] = d0;
    random_state.r250_state[1] = d1;
    random_state.r250_state[2] = d2;
    random_state.r250_index = 0;
}

// The 16 x 16 block of back_buffer at (x, y).
inline std::vector<uint8_t> block_at(int16_t x, int16_t y) {
    std::vector<uint8_t> b;
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c)
            b.push_back(frame_buffer_state.back_buffer[(y + r) * 320 + x + c]);
    }
    return b;
}

// What draw_sprite leaves at (x, y) on a black screen.
inline std::vector<uint8_t> rendered(int16_t x, int16_t y, uint8_t sprite, uint8_t offset) {
    std::vector<uint8_t> saved(frame_buffer_state.back_buffer,
                               frame_buffer_state.back_buffer + back_buffer_bytes);
    clear_back_buffer();
    draw_sprite(x, y, sprite, offset);
    std::vector<uint8_t> b = block_at(x, y);
    std::memcpy(frame_buffer_state.back_buffer, saved.data(), saved.size());
    return b;
}

// True when the sprite sheet tells these pictures apart (not the blank sheet used until the
// pictures are drawn).
inline bool sprites_distinct(std::initializer_list<std::pair<uint8_t, uint8_t>> sprites) {
    std::vector<std::vector<uint8_t>> seen;
    seen.push_back(rendered(0, 0, 0, 0)); // nothing drawn
    for (auto [sprite, offset] : sprites) {
        auto b = rendered(0, 0, sprite, offset);
        for (const auto& s : seen) {
            if (s == b) return false;
        }
        seen.push_back(b);
    }
    return true;
}

// Every position a ghost can stand on outside the house: reached from the exit point by
// one-pixel steps where the passability tests allow them, through the tunnel as well. Needs the
// maze loaded.
inline std::set<std::pair<int16_t, int16_t>> reachable_positions() {
    std::set<std::pair<int16_t, int16_t>> seen{{77, 61}};
    std::vector<std::pair<int16_t, int16_t>> pending{{77, 61}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        for (Direction d : {dir_left, dir_right, dir_up, dir_down}) {
            Ghost g = free_ghost(x, y, d, roamer);
            if (ghost_step(g) != 0) continue;
            if (seen.insert({g.x, g.y}).second) pending.push_back({g.x, g.y});
        }
    }
    return seen;
}

} // namespace ghost_test
