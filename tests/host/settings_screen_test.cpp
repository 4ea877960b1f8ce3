// The settings screen's model and drawing: its moves, the keys and pad buttons it gives (and the
// ones it refuses, with what it says), the values it steps through up to their limits, clicks on
// its lines, and what it draws over the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/assets.h"
#include "host/player_settings.h"
#include "host/settings_screen.h"
#include "pc/key_names.h"

namespace {

namespace screen = host::settings_screen;
using screen::Move;

// The lines, in the order the screen shows them.
constexpr int up_line = 0, down_line = 1, fire_line = 8, start_line = 9, volume_line = 12,
              palette_line = 13, speed_line = 14, scale_line = 15, fullscreen_line = 16;
// Where the screen draws them: the first line's top, the step between lines, the value's column
// and its middle.
constexpr int first_y = 16, step_y = 9, value_x = 184, value_middle_x = 248;

// EXPECT_TRUE only records the failure and goes on, so a misspelt name still returns whatever is
// in c, 0 if the lookup left it alone. That is why the case for a key the PC has not passes a
// plain 0 instead of calling this.
uint8_t code(const char* name) {
    uint8_t c = 0;
    EXPECT_TRUE(pc::key_from_name(name, c)) << name;
    return c;
}

// The player's settings belong to the whole process, not to the screen object: a move made here
// writes to them. The fixture puts the defaults back on both sides of each test so that no test
// sees another's keys or speed.
class SettingsScreen : public ::testing::Test {
  protected:
    // The tests that run through a table call this again before each row, so it has to rebuild all
    // the state a row can touch: the settings, the line, the waiting, the message and the list of
    // changes.
    void SetUp() override {
        host::set_player_settings(host::PlayerSettings{});
        s = screen::Screen{};
        // The window starts at scale 3, not fullscreen. The scale rows further down count their
        // steps from this 3.
        screen::open(s, {3, false});
    }
    void TearDown() override { host::set_player_settings(host::PlayerSettings{}); }
    // Goes down only, and relies on the lines going round to reach one above. A number outside 0
    // to line_count() - 1 would loop for ever.
    void to_line(int line) {
        while (s.line != line) screen::move(s, Move::down);
    }
    screen::Screen s;
};

TEST_F(SettingsScreen, TheArrowsGoRoundTheLinesAndBackCloses) {
    EXPECT_TRUE(s.open);
    screen::move(s, Move::up);
    EXPECT_EQ(s.line, screen::line_count() - 1);
    screen::move(s, Move::down);
    EXPECT_EQ(s.line, 0);
    screen::move(s, Move::back);
    EXPECT_FALSE(s.open);
}

// A refused key leaves the setting as it was and gives the reason as the message. Either way one
// press ends the waiting.
TEST_F(SettingsScreen, AKeyLineTakesTheNextKeyAndRefusesOnesItCannotGive) {
    struct Case {
        const char* what;
        uint8_t pressed;
        const char* key_up_after; // key.up's value once the key is pressed
        const char* message;
    } cases[] = {
        {"a free key", code("w"), "w", ""},
        {"the key already its own", code("up"), "up", ""},
        {"another line's key", code("down"), "up", "DEJA PRISE PAR BAS"},
        {"a key the window keeps", code("f1"), "up", "TOUCHE GARDEE PAR LA FENETRE"},
        {"a key the PC has not", 0, "up", "TOUCHE INCONNUE DU PC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh start the first row's "w" would still be on key.up, and the refusals
        // after it expect "up".
        SetUp();
        to_line(up_line);
        screen::move(s, Move::choose);
        EXPECT_TRUE(s.waiting);
        EXPECT_EQ(s.message, "APPUYEZ SUR UNE TOUCHE");
        screen::press_key(s, c.pressed);
        EXPECT_FALSE(s.waiting);
        EXPECT_EQ(host::player_setting_value(host::player_settings(), "key.up"), c.key_up_after);
        EXPECT_EQ(s.message, c.message);
        // An empty message stands for a key that was taken. The line's own key counts as taken
        // too: key.up is listed as changed although its value is still "up".
        const bool changed = std::string(c.message).empty();
        EXPECT_EQ(s.changed,
                  changed ? std::vector<std::string>{"key.up"} : std::vector<std::string>{});
    }
}

// Back closes the screen only when no key is awaited; here it takes one back to leave the waiting,
// and the screen stays open.
TEST_F(SettingsScreen, BackWhileWaitingForAKeyOnlyStopsWaiting) {
    screen::move(s, Move::choose);
    screen::move(s, Move::back);
    EXPECT_TRUE(s.open);
    EXPECT_FALSE(s.waiting);
    screen::press_key(s, code("w")); // no longer waiting: nothing given
    // Compares the whole settings, so a key given to any line would show, not just one given to
    // key.up.
    EXPECT_EQ(host::player_settings(), host::PlayerSettings{});
}

TEST_F(SettingsScreen, APadLineTakesTheNextButtonAndRefusesAnotherRolesButton) {
    to_line(fire_line);
    screen::move(s, Move::choose);
    EXPECT_EQ(s.message, "APPUYEZ SUR UN BOUTON");
    screen::press_key(s, code("w")); // a key is not a button
    EXPECT_TRUE(s.waiting);
    screen::press_button(s, host::PadButton::start);
    EXPECT_EQ(s.message, "DEJA PRISE PAR MANETTE ESPACE");
    EXPECT_EQ(host::pad_button_of(host::player_settings(), host::PadRole::fire),
              host::PadButton::a);
    screen::move(s, Move::choose);
    screen::press_button(s, host::PadButton::x);
    EXPECT_EQ(host::pad_button_of(host::player_settings(), host::PadRole::fire),
              host::PadButton::x);
    // Only the button that was taken is listed: neither the key press nor the refused start button
    // left an entry.
    EXPECT_EQ(s.changed, std::vector<std::string>{"pad.fire"});
    // This has to come after fire has moved to x. Before that, a belongs to fire and would be
    // refused here as start was above.
    to_line(start_line);
    screen::move(s, Move::choose);
    screen::press_button(s, host::PadButton::a); // freed by fire
    EXPECT_EQ(host::pad_button_of(host::player_settings(), host::PadRole::start),
              host::PadButton::a);
}

// Each value steps left and right, and stops at both ends.
TEST_F(SettingsScreen, ValuesStepAndStopAtTheirEnds) {
    // Each row counts its steps from the defaults. Volume goes by 10 from 100, so ten lefts reach
    // 0 and the eleventh stays there. Speed goes down to the right, 100, 75, 50, and a third right
    // stays at 50. Scale runs from 1 to 8: from 3, five rights give 8 and a sixth changes nothing.
    struct Case {
        int line;
        Move way;
        int times;
        const char* setting; // "" for the window's own
        std::string after;
    } cases[] = {
        {volume_line, Move::left, 1, "volume", "90"},
        {volume_line, Move::left, 10, "volume", "0"},
        {volume_line, Move::left, 11, "volume", "0"},
        {volume_line, Move::right, 1, "volume", "100"},
        {speed_line, Move::right, 1, "speed", "75"},
        {speed_line, Move::right, 2, "speed", "50"},
        {speed_line, Move::right, 3, "speed", "50"},
        {speed_line, Move::left, 1, "speed", "100"},
        {palette_line, Move::right, 1, "palette", "deuteranopia"},
        {palette_line, Move::left, 1, "palette", "contrast"},
        {palette_line, Move::right, 5, "palette", "game"},
        {scale_line, Move::right, 1, "", "4"},
        {scale_line, Move::left, 2, "", "1"},
        {scale_line, Move::left, 3, "", "1"},
        {scale_line, Move::right, 5, "", "8"},
        {scale_line, Move::right, 6, "", "8"},
        {fullscreen_line, Move::right, 1, "", "yes"},
        {fullscreen_line, Move::left, 2, "", "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " x" + std::to_string(c.times));
        SetUp();
        to_line(c.line);
        for (int i = 0; i < c.times; ++i) screen::move(s, c.way);
        // Scale and fullscreen are read from the screen's own window state, not from the player's
        // settings, so they are turned into text here to be compared like the rest.
        const std::string got = *c.setting != '\0'
                                    ? host::player_setting_value(host::player_settings(), c.setting)
                                : c.line == scale_line ? std::to_string(s.window.scale)
                                                       : (s.window.fullscreen ? "yes" : "no");
        EXPECT_EQ(got, c.after);
    }
}

// Choose depends on the line: on a key or pad line it starts waiting, on a value it does what one
// step right does, here 100 to 75.
TEST_F(SettingsScreen, EnterOnAValueStepsItOn) {
    to_line(speed_line);
    screen::move(s, Move::choose);
    EXPECT_EQ(host::player_settings().speed, 75);
    EXPECT_EQ(s.changed, std::vector<std::string>{"speed"});
}

TEST_F(SettingsScreen, AClickChoosesALineOrStepsItsValue) {
    // 16 + 12 * 9 + 2 = 126, two pixels below the top of the volume line, which takes up 124 to
    // 132.
    const int volume_y = first_y + volume_line * step_y + 2;
    // The value's middle splits the click: x 247 steps down, 100 to 90, and x 248 steps up again.
    screen::click(s, value_middle_x - 1, volume_y);
    EXPECT_EQ(s.line, volume_line);
    EXPECT_EQ(host::player_settings().volume, 90);
    screen::click(s, value_middle_x, volume_y);
    EXPECT_EQ(host::player_settings().volume, 100);
    // On a key line's name: it waits for the key.
    screen::click(s, value_x - 1, first_y + down_line * step_y);
    EXPECT_EQ(s.line, down_line);
    EXPECT_TRUE(s.waiting);
    // Above the lines, below them: nothing.
    screen::click(s, value_x, first_y - 1);
    screen::click(s, value_x, first_y + screen::line_count() * step_y);
    // The two clicks fell one pixel above the first line and on the first pixel below the last.
    // Neither moves the choice nor ends the waiting begun on the down line.
    EXPECT_EQ(s.line, down_line);
    EXPECT_TRUE(s.waiting);
}

TEST_F(SettingsScreen, ItIsDrawnOverTheDarkenedPicture) {
    std::vector<uint32_t> picture(screen::width * screen::height, 0xFFFFFFFF);
    screen::draw(s, picture.data(), font_sheet);
    // White behind it goes dark; the lines are drawn lighter than that.
    EXPECT_EQ(picture[screen::width * (screen::height - 1)], 0xFF3F3F3Fu);
    // Darkened white is 0x3F in each colour, so a low byte above that can only come from something
    // drawn on top.
    const auto lit =
        std::count_if(picture.begin(), picture.end(), [](uint32_t p) { return (p & 0xFF) > 0x3F; });
    EXPECT_GT(lit, 0);
    // A change shows.
    std::vector<uint32_t> before(screen::width * screen::height, 0xFFFFFFFF), after = before;
    // Each drawing gets its own white picture. Drawing twice on the same one would darken it
    // again, and the two would differ even with nothing changed.
    screen::draw(s, before.data(), font_sheet);
    to_line(volume_line);
    screen::move(s, Move::left);
    screen::draw(s, after.data(), font_sheet);
    EXPECT_NE(before, after);
}

// Two marks are kept, one for the game and one for the run. Going back from 50 to 100 raises
// neither; each starts again from the current speed only when its own call is made.
TEST(SlowestSpeed, AGameIsAssistedWithTheSlowestSpeedSinceItsStart) {
    host::PlayerSettings p;
    host::set_player_settings(p);
    // Comes after the defaults are set, so that both marks start from 100.
    host::start_speed_marks();
    p.speed = 50;
    host::set_player_settings(p);
    p.speed = 100;
    host::set_player_settings(p);
    EXPECT_EQ(host::slowest_speed(), 50);
    host::mark_slowest_speed(); // a new game: from the speed now
    EXPECT_EQ(host::slowest_speed(), 100);
    EXPECT_EQ(host::slowest_speed_of_run(), 50); // the run's, since start_speed_marks
    host::start_speed_marks();
    EXPECT_EQ(host::slowest_speed_of_run(), 100);
    // This test does not use the fixture, so it puts the shared settings back itself.
    host::set_player_settings(host::PlayerSettings{});
}

} // namespace
