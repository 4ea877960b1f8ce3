// The player's settings and assists, which live in the host and never change the game: which host
// key or pad button stands for each PC key, the volume of what the host plays, the colours it
// shows and the pace of its retraces. The session reads them from the settings file (the page:
// the browser's storage) and hands them over before the window opens.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The PC keys a host key can stand for, in the order of their settings (key.up ... key.escape).
enum class PcKey : uint8_t { up, down, left, right, pause, sound, space, escape };
constexpr int pc_key_count = 8;

// The pad's buttons by their places (SDL's and the Gamepad API's standard mapping name them so).
enum class PadButton : uint8_t {
    a,
    b,
    x,
    y,
    back,
    guide,
    start,
    left_stick,
    right_stick,
    left_shoulder,
    right_shoulder
};
constexpr int pad_button_count = 11;

// What a pad button can be given, in the order of their settings (pad.fire ... pad.joystick):
// the game port's fire button, and the keys Space, Escape and J.
enum class PadRole : uint8_t { fire, start, back, joystick };
constexpr int pad_role_count = 4;

enum class Palette : uint8_t { game, deuteranopia, protanopia, tritanopia, contrast };
constexpr int palette_count = 5;

constexpr int full_volume = 100;
constexpr int full_speed = 100;
constexpr int speeds[] = {100, 75, 50}; // the speeds there are, in percent of the game's

struct PlayerSettings {
    // The host key (by the make code it has of itself) standing for each PC key.
    uint8_t keys[pc_key_count] = {0x48, 0x50, 0x4B, 0x4D, 0x19, 0x1F, 0x39, 0x01};
    PadButton pad[pad_role_count] = {PadButton::a, PadButton::start, PadButton::back, PadButton::y};
    int volume = full_volume; // 0..100
    Palette palette = Palette::game;
    int speed = full_speed; // one of `speeds`
    bool operator==(const PlayerSettings&) const = default;
};

// Whether `name` is one of the player's settings (key.up, pad.fire, volume, palette, speed ...).
bool is_player_setting(std::string_view name);
// Sets one of them from its value. False, with `problem` saying why after the value ("is not a
// key"), for a value that is not one
// (an unknown key or button, a number out of range) or a key or button already given to another
// PC key or pad role; `settings` then keeps what it had.
bool set_player_setting(PlayerSettings& settings, std::string_view name, std::string_view value,
                        std::string& problem);
// The value of one of them as the settings file writes it.
std::string player_setting_value(const PlayerSettings& settings, std::string_view name);

const char* palette_name(Palette palette);
bool palette_from_name(std::string_view name, Palette& palette);
const char* pad_button_name(PadButton button);
// Whether the window keeps this host key (by its make code) for itself, so no PC key can be it.
bool window_keeps_key(uint8_t host_code);

// The settings the host plays with, set before the window opens.
void set_player_settings(const PlayerSettings& settings);
const PlayerSettings& player_settings();
// The slowest speed played at since the last mark (a game's start): a game kept is assisted
// with it, whatever the speed at its end.
void mark_slowest_speed();
int slowest_speed();
// The slowest speed since the run began (start_speed_marks, with the run's settings set).
void start_speed_marks();
int slowest_speed_of_run();

// The make code the PC is given for a host key (its own make code): the PC key it stands for, 0
// for a key whose PC key was given to another key, else the key itself.
uint8_t pc_code_of_host_key(const PlayerSettings& settings, uint8_t host_code);
// The pad button given to a role.
PadButton pad_button_of(const PlayerSettings& settings, PadRole role);

// The card's unsigned 8-bit samples at the player's volume, around their silence (128).
void apply_volume(uint8_t* samples, int count, int volume);

// When paced retrace `paced` (counted from 1 after a fresh start) is due, in nanoseconds from
// that start: 70 a second at the game's pace (8 eighths) and full speed, slower at a lower
// speed, faster or slower as the viewer's pace asks.
int64_t paced_offset_ns(uint64_t paced, int pace_eighths, int speed);

} // namespace host
