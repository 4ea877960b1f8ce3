/*
 * Turns viewer key presses into requests, and requests into a changed pause or speed or a retrace
 * to go to, without moving the run itself. request_of looks the key up; apply changes the Viewer
 * in place and returns the Move for the caller to carry out. holds, pace_eighths and status_text
 * then read that same Viewer at the current retrace.
 */
#include "session/travel/viewer.h"

#include <algorithm>
#include <cstdio>

#include "pc/clock.h"

namespace session::viewer {

namespace {

constexpr uint32_t short_jump = 5 * pc::retraces_per_second;
constexpr uint32_t long_jump = 60 * pc::retraces_per_second;
constexpr int eighths_per_game_speed = 8;

// Takes a signed 64-bit retrace so that a jump back past the start is negative and becomes 1;
// unsigned, it would wrap and land at the end. v.end must be at least 1, or the bounds of the
// clamp cross.
uint32_t clamp_to_replay(const Viewer& v, int64_t retrace) {
    return static_cast<uint32_t>(std::clamp<int64_t>(retrace, 1, v.end));
}

uint32_t jump(const Viewer& v, uint32_t now, int64_t by) {
    return clamp_to_replay(v, static_cast<int64_t>(now) + by);
}

} // namespace

Request request_of(const host::window::WatchPress& press) {
    Request request;
    for (const KeyCommand& k : key_commands) {
        if (k.key == press.key)
            request = {k.command, k.command == Command::go_to ? press.retrace : 0};
    }
    return request;
}

Move apply(Viewer& v, const Request& r, uint32_t now) {
    Move m;
    switch (r.command) {
    case Command::pause:
        // At the end there is nothing more to play: it plays again from the start.
        if (now >= v.end) {
            m.to = 1;
            v.paused = false;
        } else {
            v.paused = !v.paused;
        }
        break;
    // The cast comes before the minus: negating the unsigned constant would wrap to a huge jump
    // forward.
    case Command::back: m.to = jump(v, now, v.paused ? -1 : -int64_t{short_jump}); break;
    case Command::forward: m.to = jump(v, now, v.paused ? 1 : short_jump); break;
    case Command::back_far: m.to = jump(v, now, -int64_t{long_jump}); break;
    case Command::forward_far: m.to = jump(v, now, long_jump); break;
    case Command::start: m.to = 1; break;
    case Command::slower: v.speed = std::max(v.speed - 1, 0); break;
    case Command::faster: v.speed = std::min(v.speed + 1, speed_count - 1); break;
    case Command::take_over: m.take_over = true; break;
    case Command::leave: m.leave = true; break;
    case Command::go_to: m.to = clamp_to_replay(v, r.retrace); break;
    }
    // A jump that clamps to where the run stands, such as back at retrace 1, becomes 0, so nothing
    // is restored for it.
    if (m.to == now) m.to = 0;
    return m;
}

bool holds(const Viewer& v, uint32_t now) {
    return v.on && (v.paused || now >= v.end);
}

int pace_eighths(const Viewer& v, uint32_t now) {
    return speed_eighths[holds(v, now) ? normal_speed : v.speed];
}

// Whole division is exact because the speeds are powers of two: 4 eighths give 8 / 4, "1/2x", and
// 128 give "16x". Zero would divide by zero.
std::string speed_text(int eighths) {
    if (eighths >= eighths_per_game_speed)
        return std::to_string(eighths / eighths_per_game_speed) + "x";
    return "1/" + std::to_string(eighths_per_game_speed / eighths) + "x";
}

std::string time_text(uint32_t retrace) {
    // The product is 64-bit because ten times a large retrace overflows 32 bits. 7234 tenths then
    // read 12:03.4.
    const uint32_t tenths = static_cast<uint32_t>(uint64_t{retrace} * 10 / pc::retraces_per_second);
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u.%u", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

std::string status_text(const Viewer& v, uint32_t now) {
    std::string s = time_text(now) + " / " + time_text(v.end) + " - retrace " +
                    std::to_string(now) + " - " + speed_text(speed_eighths[v.speed]);
    // The end is tested before the pause, so a viewer paused there still says how to play again.
    if (now >= v.end) return s + " - end (Space plays again)";
    if (v.paused) return s + " - paused";
    return s;
}

} // namespace session::viewer
