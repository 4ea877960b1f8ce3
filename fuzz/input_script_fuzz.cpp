// Fuzzes the input script reader (--script, --play) and writer (--record). A script it accepts
// gives events whose frames never decrease and that each write back as one line reading back as
// the same event; the whole list written back reads back unchanged (what --record then --play
// relies on). A script it refuses gets one line naming the file and the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "session/recordings/script.h"

namespace {

bool same(const pc::InputEvent& a, const pc::InputEvent& b) {
    using Kind = pc::InputEvent::Kind;
    if (a.frame != b.frame || a.kind != b.kind) return false;
    switch (a.kind) {
    case Kind::press:
    case Kind::release: return a.key == b.key;
    case Kind::stick: return a.x == b.x && a.y == b.y;
    case Kind::button: return a.down == b.down;
    case Kind::stick_off: return true;
    }
    return false;
}

bool same(const std::vector<pc::InputEvent>& a, const std::vector<pc::InputEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
    }
    return true;
}

void check_refusal(const std::string& error) {
    const std::string prefix = "fuzz.txt:";
    if (error.compare(0, prefix.size(), prefix) != 0) std::abort();
    size_t i = prefix.size();
    if (i >= error.size() || error[i] < '1' || error[i] > '9') std::abort();
    while (i < error.size() && error[i] >= '0' && error[i] <= '9') ++i;
    if (error.compare(i, 2, ": ") != 0 || i + 2 >= error.size()) std::abort();
    // One line of printable characters, of a bounded length, whatever the script holds.
    if (error.size() > 200) std::abort();
    for (const char c : error) {
        if (c < 0x20 || c > 0x7E) std::abort();
    }
}

// Whatever key code the machine is given, by a back end or a program driving it, its event
// writes as one line that reads back as the same event: recording never fails on a key.
void check_key_codes(const uint8_t* data, size_t size) {
    constexpr size_t codes_per_input = 16;
    for (size_t i = 0; i < size && i < codes_per_input; ++i) {
        for (const auto kind : {pc::InputEvent::Kind::press, pc::InputEvent::Kind::release}) {
            pc::InputEvent e;
            e.frame = 1u + data[i];
            e.kind = kind;
            e.key = data[i];
            std::vector<pc::InputEvent> back;
            std::string error;
            if (!session::parse_script(session::format_event(e), "key", back, error) ||
                back.size() != 1 || !same(back[0], e)) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_key_codes(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<pc::InputEvent> events{pc::InputEvent{}};
    std::string error;
    if (!session::parse_script(text, "fuzz.txt", events, error)) {
        check_refusal(error);
        if (events.size() != 1) std::abort(); // a refused script gives no events
        return 0;
    }
    if (!error.empty()) std::abort();

    std::string written;
    uint32_t last = 0;
    for (const pc::InputEvent& e : events) {
        if (e.frame < 1 || e.frame < last) std::abort();
        last = e.frame;
        if (e.kind == pc::InputEvent::Kind::stick && (e.x == 0 || e.y == 0)) std::abort();
        const std::string line = session::format_event(e);
        std::vector<pc::InputEvent> one;
        if (!session::parse_script(line, "line", one, error) || one.size() != 1 ||
            !same(one[0], e)) {
            std::abort();
        }
        written += line + "\n";
    }
    std::vector<pc::InputEvent> again;
    if (!session::parse_script(written, "written", again, error) || !same(again, events)) {
        std::abort();
    }
    return 0;
}
