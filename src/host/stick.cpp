/*
 * Turns controller readings into input events by comparing each with the record of what the game
 * was last told, which is updated as the events are queued. Parts that have not changed give no
 * event.
 */
#include "host/stick.h"

namespace host::stick {

namespace {

void key_event(std::vector<pc::InputEvent>& live, int key, bool down) {
    pc::InputEvent e;
    e.kind = down ? pc::InputEvent::Kind::press : pc::InputEvent::Kind::release;
    e.key = pad_key_codes[key];
    live.push_back(e);
}

} // namespace

void pad_key_events(const PadReading& now, PadState& told, std::vector<pc::InputEvent>& live) {
    for (int i = 0; i < pad_key_count; ++i) {
        if (now.keys[i] == told.keys_down[i]) continue;
        told.keys_down[i] = now.keys[i];
        key_event(live, i, now.keys[i]);
    }
}

void pad_stick_event(const PadReading& now, PadState& told, std::vector<pc::InputEvent>& live) {
    // A stick at rest equals the defaults in `told`, so without the `attached` test its first
    // reading would go unsent.
    if (told.attached && now.x == told.x && now.y == told.y) return;
    told.attached = true;
    told.x = now.x;
    told.y = now.y;
    pc::InputEvent e;
    e.kind = pc::InputEvent::Kind::stick;
    e.x = now.x;
    e.y = now.y;
    live.push_back(e);
}

void pad_fire_event(const PadReading& now, PadState& told, std::vector<pc::InputEvent>& live) {
    if (now.fire == told.fire) return;
    told.fire = now.fire;
    pc::InputEvent e;
    e.kind = pc::InputEvent::Kind::button;
    e.down = now.fire;
    live.push_back(e);
}

void pad_gone(PadState& told, std::vector<pc::InputEvent>& live) {
    if (!told.attached) return;
    // The held keys are read before `told` is cleared below, or their releases would be lost.
    for (int i = 0; i < pad_key_count; ++i) {
        if (told.keys_down[i]) key_event(live, i, false);
    }
    told = PadState{};
    pc::InputEvent e;
    e.kind = pc::InputEvent::Kind::stick_off;
    live.push_back(e);
}

} // namespace host::stick
