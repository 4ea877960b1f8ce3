// A live key pressed and released within one retrace shows as down for one retrace: its release,
// and whatever came after it, takes effect at the next one.
#include "host/quick_taps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::InputEvent;

// "+a" press, "-a" release (a, b: make codes 0x1E, 0x30), "s" a stick move.
InputEvent event(const std::string& text) {
    InputEvent e;
    if (text == "s") {
        e.kind = InputEvent::Kind::stick;
        e.x = e.y = 100;
        return e;
    }
    e.kind = text[0] == '+' ? InputEvent::Kind::press : InputEvent::Kind::release;
    e.key = text[1] == 'a' ? 0x1E : 0x30;
    return e;
}

std::string text(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::stick) return "s";
    return std::string(e.kind == InputEvent::Kind::press ? "+" : "-") + (e.key == 0x1E ? "a" : "b");
}

TEST(QuickTaps, AReleaseInTheRetraceOfItsPressWaitsForTheNext) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> arrived, delivered; // per retrace
    } cases[] = {
        {"a slow tap goes as it came", {{"+a"}, {"-a"}}, {{"+a"}, {"-a"}}},
        {"a quick tap", {{"+a", "-a"}, {}}, {{"+a"}, {"-a"}}},
        {"what follows the release waits with it",
         {{"+a", "-a", "+b", "s"}, {}},
         {{"+a"}, {"-a", "+b", "s"}}},
        {"another key's release goes at once", {{"+a", "-b", "s"}}, {{"+a", "-b", "s"}}},
        {"a repeat before the release", {{"+a", "+a", "-a"}, {}}, {{"+a", "+a"}, {"-a"}}},
        {"two quick taps take a retrace each",
         {{"+a", "-a", "+a", "-a"}, {}, {}},
         {{"+a"}, {"-a", "+a"}, {"-a"}}},
        {"what waited comes before what arrives", {{"+a", "-a"}, {"+b"}}, {{"+a"}, {"-a", "+b"}}},
    };
    for (const Case& c : cases) {
        host::QuickTaps taps;
        for (size_t r = 0; r < c.arrived.size(); ++r) {
            std::vector<InputEvent> in;
            for (const std::string& t : c.arrived[r]) in.push_back(event(t));
            std::vector<std::string> out;
            for (const InputEvent& e : taps.due(in)) out.push_back(text(e));
            EXPECT_EQ(out, c.delivered[r]) << c.what << ", retrace " << r + 1;
        }
    }
}

} // namespace
