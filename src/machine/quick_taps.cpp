/*
 * Holds back a key's release that arrives together with its press, so that the two come out of
 * separate calls of due().
 */
#include "machine/quick_taps.h"

namespace machine {

namespace {
constexpr size_t make_codes = 256;
} // namespace

std::vector<InputEvent> QuickTaps::due(const std::vector<InputEvent>& arrived) {
    std::vector<InputEvent> pending = std::move(waiting_);
    waiting_.clear();
    pending.insert(pending.end(), arrived.begin(), arrived.end());
    std::bitset<make_codes> pressed_now;
    std::vector<InputEvent> now;
    for (size_t i = 0; i < pending.size(); ++i) {
        const InputEvent& e = pending[i];
        if (e.kind == InputEvent::Kind::release && pressed_now[e.key]) {
            // What follows the release waits too, which keeps the order: press A, release A, press
            // B gives press A now and the rest at the next call.
            waiting_.assign(pending.begin() + static_cast<std::ptrdiff_t>(i), pending.end());
            break;
        }
        if (e.kind == InputEvent::Kind::press) pressed_now[e.key] = true;
        now.push_back(e);
    }
    return now;
}

} // namespace machine
