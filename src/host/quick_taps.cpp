/*
 * Cuts the live events, in order, before the first release whose press is in the same batch.
 */
#include "host/quick_taps.h"

namespace host {

namespace {
constexpr size_t make_codes = 256;
} // namespace

std::vector<pc::InputEvent> QuickTaps::due(const std::vector<pc::InputEvent>& arrived) {
    std::vector<pc::InputEvent> pending = std::move(waiting_);
    waiting_.clear();
    pending.insert(pending.end(), arrived.begin(), arrived.end());
    std::bitset<make_codes> pressed_now;
    std::vector<pc::InputEvent> now;
    for (size_t i = 0; i < pending.size(); ++i) {
        const pc::InputEvent& e = pending[i];
        // Press A, release A, press B: this call returns the press of A, the next the other two,
        // since `pressed_now` starts empty each time.
        if (e.kind == pc::InputEvent::Kind::release && pressed_now[e.key]) {
            waiting_.assign(pending.begin() + static_cast<std::ptrdiff_t>(i), pending.end());
            break;
        }
        if (e.kind == pc::InputEvent::Kind::press) pressed_now[e.key] = true;
        now.push_back(e);
    }
    return now;
}

} // namespace host
