/*
 * Checks how a controller's readings become input events for the game. Readings made by hand go
 * through the same three steps, keys, stick and fire, which compare them with a PadState of what
 * was last told and append the differences to a list. That state carries over from one call to the
 * next, so the tests clear the list but keep the state to see what a single change adds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/stick.h"

namespace {

using pc::InputEvent;
using Kind = InputEvent::Kind;
namespace stick = host::stick;

stick::PadReading reading(uint16_t x, uint16_t y, bool fire = false, bool start = false) {
    stick::PadReading r;
    r.x = x;
    r.y = y;
    r.fire = fire;
    r.keys[stick::pad_start] = start;
    return r;
}

// The order of these calls is the order of the events the tests expect.
void pad_events(const stick::PadReading& now, stick::PadState& told,
                std::vector<InputEvent>& live) {
    stick::pad_key_events(now, told, live);
    stick::pad_stick_event(now, told, live);
    stick::pad_fire_event(now, told, live);
}

std::vector<Kind> kinds(const std::vector<InputEvent>& events) {
    std::vector<Kind> k;
    for (const InputEvent& e : events) k.push_back(e.kind);
    return k;
}

TEST(Stick, AnAxisCountsFromItsDeadZoneAndThePadWins) {
    struct Case {
        int value;
        bool low, high;
        uint16_t count;
    };
    // Past the dead zone the value counts in full: 8000 gives 32768 + 8000 = 40768. A pad
    // direction overrides even an opposite axis, and high wins over low when both are held.
    const Case cases[] = {
        {0, false, false, stick::centre},      {7999, false, false, stick::centre},
        {-7999, false, false, stick::centre},  {8000, false, false, 40768},
        {-32768, false, false, stick::lowest}, {32767, false, false, stick::highest},
        {32767, true, false, stick::lowest},   {-32768, false, true, stick::highest},
        {0, true, true, stick::highest},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stick::axis_or_pad(c.value, c.low, c.high), c.count) << c.value;
    }
}

TEST(Stick, TheGameIsToldOnlyWhatChanged) {
    stick::PadState told;
    std::vector<InputEvent> live;
    pad_events(reading(stick::centre, stick::centre), told, live);
    ASSERT_EQ(kinds(live), std::vector<Kind>{Kind::stick}); // a new stick answers, centred
    live.clear();
    pad_events(reading(stick::centre, stick::centre), told, live);
    EXPECT_TRUE(live.empty());
    pad_events(reading(stick::highest, stick::centre, true, true), told, live);
    ASSERT_EQ(kinds(live), (std::vector<Kind>{Kind::press, Kind::stick, Kind::button}));
    EXPECT_EQ(live[0].key, 0x39); // Start is Space
    EXPECT_EQ(live[1].x, stick::highest);
    EXPECT_TRUE(live[2].down);
}

TEST(Stick, AGoneControllerLetsItsKeysGoAndStopsAnswering) {
    stick::PadState told;
    std::vector<InputEvent> live;
    stick::pad_gone(told, live);
    EXPECT_TRUE(live.empty()); // nothing was there
    pad_events(reading(stick::lowest, stick::centre, true, true), told, live);
    live.clear();
    stick::pad_gone(told, live);
    // Start was down, so its release comes first; the held fire button gets no event of its own.
    ASSERT_EQ(kinds(live), (std::vector<Kind>{Kind::release, Kind::stick_off}));
    EXPECT_EQ(live[0].key, 0x39);
    live.clear();
    // The stick stands where it was last told, yet it is reported again because pad_gone made the
    // state forget it.
    pad_events(reading(stick::lowest, stick::centre), told, live);
    EXPECT_EQ(kinds(live), std::vector<Kind>{Kind::stick}); // the next one is new again
}

} // namespace
