// Live key presses shown for at least one retrace. The game reads only the last key event at
// each poll, so a key pressed and released between two retraces (a fast tap, or a tool that
// sends both at once) would never show as down: such a release, and everything that came after
// it, waits for the next retrace. Scripts keep their exact timing; only live input goes here.
#pragma once
#include <bitset>
#include <vector>

#include "pc/input_event.h"

namespace host {

class QuickTaps {
  public:
    // Takes the live events that arrived for this retrace, in order, and gives back those that
    // take effect now; the rest are kept for the next call.
    std::vector<pc::InputEvent> due(const std::vector<pc::InputEvent>& arrived);
    void reset() { waiting_.clear(); }

  private:
    std::vector<pc::InputEvent> waiting_;
};

} // namespace host
