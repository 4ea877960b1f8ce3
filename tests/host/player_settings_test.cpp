// The player's settings as the host reads and uses them: names and values, keys and buttons given
// twice, the keys a remapped key stands for, the volume and the pace of a slower speed.
#include <gtest/gtest.h>

#include <string>

#include "host/player_settings.h"
#include "pc/key_names.h"

namespace {

using host::PlayerSettings;

uint8_t code(const char* name) {
    uint8_t c = 0;
    EXPECT_TRUE(pc::key_from_name(name, c)) << name;
    return c;
}

TEST(PlayerSettings, EveryNameTakesItsValuesAndWritesThemBack) {
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"key.up", "w"},
        {"key.down", "kp2"},
        {"key.left", "a"},
        {"key.right", "d"},
        {"key.pause", "enter"},
        {"key.sound", "m"},
        {"key.space", "lctrl"},
        {"key.escape", "q"},
        {"pad.fire", "x"},
        {"pad.start", "b"},
        {"pad.back", "guide"},
        {"pad.joystick", "rightshoulder"},
        {"volume", "0"},
        {"volume", "100"},
        {"volume", "37"},
        {"speed", "50"},
        {"speed", "75"},
        {"speed", "100"},
        {"palette", "deuteranopia"},
        {"palette", "contrast"},
    };
    for (const Case& c : cases) {
        PlayerSettings s;
        std::string problem;
        EXPECT_TRUE(host::is_player_setting(c.name)) << c.name;
        EXPECT_TRUE(host::set_player_setting(s, c.name, c.value, problem)) << c.name << problem;
        // kp2 shares the down arrow's code: written by the code's first name.
        const std::string back = c.value == std::string("kp2") ? "down" : c.value;
        EXPECT_EQ(host::player_setting_value(s, c.name), back) << c.name;
    }
    EXPECT_FALSE(host::is_player_setting("key.fire"));
    EXPECT_FALSE(host::is_player_setting("scale"));
}

// A value the host does not know, or a key or button already given to something else: refused
// with one reason, and the setting keeps what it had.
TEST(PlayerSettings, BadValuesAreRefusedAndTheSettingKeepsItsValue) {
    struct Case {
        const char* name;
        const char* value;
        const char* problem;
    } cases[] = {
        {"key.up", "uparrow", "is not a key"},
        {"key.up", "scan7f", "is not a key"},
        {"key.up", "", "is not a key"},
        {"key.up", "down", "is already key.down"},
        {"key.escape", "space", "is already key.space"},
        {"key.up", "f1", "is kept by the window"},
        {"key.pause", "f5", "is kept by the window"},
        {"key.sound", "backspace", "is kept by the window"},
        {"key.down", "f12", "is kept by the window"},
        {"pad.fire", "z", "is not a pad button"},
        {"pad.fire", "start", "is already pad.start"},
        {"pad.joystick", "a", "is already pad.fire"},
        {"volume", "101", "is not a volume from 0 to 100"},
        {"volume", "-1", "is not a volume from 0 to 100"},
        {"volume", "1000", "is not a volume from 0 to 100"},
        {"volume", "loud", "is not a volume from 0 to 100"},
        {"speed", "60", "is not a speed of 100, 75 or 50"},
        {"speed", "0", "is not a speed of 100, 75 or 50"},
        {"speed", "25", "is not a speed of 100, 75 or 50"},
        {"palette", "Game",
         "is not a palette of game, deuteranopia, protanopia, tritanopia or contrast"},
    };
    for (const Case& c : cases) {
        PlayerSettings s;
        std::string problem;
        EXPECT_FALSE(host::set_player_setting(s, c.name, c.value, problem)) << c.name << c.value;
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(s, PlayerSettings{}) << c.name << " " << c.value;
    }
}

// The remapped key gives the PC key it stands for, the key that stood for it gives nothing, and
// every other key stays itself.
TEST(PlayerSettings, AHostKeyStandsForThePcKeyItWasGiven) {
    PlayerSettings s;
    std::string problem;
    ASSERT_TRUE(host::set_player_setting(s, "key.up", "w", problem));
    ASSERT_TRUE(host::set_player_setting(s, "key.pause", "up", problem)) << problem;
    ASSERT_TRUE(host::set_player_setting(s, "key.escape", "q", problem));
    EXPECT_EQ(host::pc_code_of_host_key(s, code("w")), code("up"));
    EXPECT_EQ(host::pc_code_of_host_key(s, code("up")), code("p"));
    EXPECT_EQ(host::pc_code_of_host_key(s, code("p")), 0);
    EXPECT_EQ(host::pc_code_of_host_key(s, code("q")), code("escape"));
    EXPECT_EQ(host::pc_code_of_host_key(s, code("escape")), 0);
    EXPECT_EQ(host::pc_code_of_host_key(s, code("down")), code("down"));
    EXPECT_EQ(host::pc_code_of_host_key(s, code("a")), code("a"));
    EXPECT_EQ(host::pc_code_of_host_key(s, 0), 0);

    const PlayerSettings defaults;
    for (int c = 1; c < 0x60; ++c) {
        EXPECT_EQ(host::pc_code_of_host_key(defaults, static_cast<uint8_t>(c)), c) << c;
    }
}

TEST(PlayerSettings, PadRolesTakeTheButtonsGiven) {
    PlayerSettings s;
    std::string problem;
    EXPECT_EQ(host::pad_button_of(s, host::PadRole::fire), host::PadButton::a);
    EXPECT_EQ(host::pad_button_of(s, host::PadRole::joystick), host::PadButton::y);
    ASSERT_TRUE(host::set_player_setting(s, "pad.fire", "b", problem));
    EXPECT_EQ(host::pad_button_of(s, host::PadRole::fire), host::PadButton::b);
    // The button freed by a role can be given to another.
    ASSERT_TRUE(host::set_player_setting(s, "pad.joystick", "a", problem)) << problem;
    EXPECT_EQ(host::pad_button_of(s, host::PadRole::joystick), host::PadButton::a);
}

TEST(PlayerSettings, TheVolumeScalesTheSoundAroundItsSilence) {
    struct Case {
        int volume;
        uint8_t in, out;
    } cases[] = {
        {100, 255, 255}, {100, 0, 0}, {50, 255, 191}, {50, 0, 64}, {50, 128, 128},
        {0, 255, 128},   {0, 0, 128}, {1, 255, 129},  {99, 0, 2},  {99, 228, 227},
    };
    for (const Case& c : cases) {
        uint8_t sample = c.in;
        host::apply_volume(&sample, 1, c.volume);
        EXPECT_EQ(sample, c.out) << c.volume << " " << int{c.in};
    }
}

// The host's schedule of retraces: at speed 50 every retrace is due twice as late as at full
// speed, at 75 four thirds as late; the viewer's pace multiplies on top of it.
TEST(PlayerSettings, ASlowerSpeedPacesEveryRetraceLater) {
    for (const uint64_t paced : {70ull, 7000ull, 700000ull}) {
        const int64_t full = host::paced_offset_ns(paced, 8, 100);
        EXPECT_EQ(host::paced_offset_ns(paced, 8, 50), 2 * full) << paced;
        EXPECT_EQ(host::paced_offset_ns(paced * 3, 8, 75), 4 * full) << paced;
        EXPECT_EQ(host::paced_offset_ns(paced, 16, 50), full) << paced;
    }
    EXPECT_EQ(host::paced_offset_ns(70, 8, 100), 1000000000);
    EXPECT_EQ(host::paced_offset_ns(70, 8, 50), 2000000000);
    // Days of retraces without a fresh start do not overflow.
    EXPECT_EQ(host::paced_offset_ns(70ull * 86400 * 30, 1, 50), 8ll * 2 * 86400 * 30 * 1000000000);
}

} // namespace
