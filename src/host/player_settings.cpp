/*
 * Checks the player's settings as text, keeps the set the host plays with, and applies it to keys,
 * samples and the pace of retraces. set_player_setting works on a PlayerSettings the caller holds;
 * nothing is in force until set_player_settings copies it into `live`, which also lowers the two
 * marks of the slowest speed. Names are found by their place in tables that run parallel to the
 * enums, so a table and its enum must change together. The functions for key codes, samples and
 * pace take what they need as arguments and do not read `live`.
 */
#include "host/player_settings.h"

#include <algorithm>

#include "pc/clock.h"
#include "pc/key_names.h"

namespace host {

namespace {

constexpr int lowest_volume = 0;
constexpr int silence = 128; // of an unsigned 8-bit sample
constexpr int64_t ns_per_second = 1000000000;
constexpr int game_pace_eighths = 8;

// In 64 bits the product in paced_offset_ns, 800,000,000,000 times the count, would overflow after
// some 23 million retraces, under four days at 70 a second.
__extension__ typedef unsigned __int128 Wide; // a pace's product before its division

// The settings of the PC keys and the pad's roles, in the order of PcKey and PadRole.
constexpr const char* key_settings[pc_key_count] = {"key.up",    "key.down",  "key.left",
                                                    "key.right", "key.pause", "key.sound",
                                                    "key.space", "key.escape"};
constexpr const char* pad_settings[pad_role_count] = {"pad.fire", "pad.start", "pad.back",
                                                      "pad.joystick"};
constexpr const char* volume_setting = "volume";
constexpr const char* palette_setting = "palette";
constexpr const char* speed_setting = "speed";

// In the order of PadButton: set_pad casts a place in this table to the enum, and pad_button_name
// goes the other way.
constexpr const char* pad_button_names[pad_button_count] = {"a",
                                                            "b",
                                                            "x",
                                                            "y",
                                                            "back",
                                                            "guide",
                                                            "start",
                                                            "leftstick",
                                                            "rightstick",
                                                            "leftshoulder",
                                                            "rightshoulder"};
constexpr const char* palette_names[palette_count] = {"game", "deuteranopia", "protanopia",
                                                      "tritanopia", "contrast"};

// The keys the window keeps for itself (the settings screen, time travel, fullscreen and the
// screenshot): they never reach the PC, so no PC key can be given to them.
constexpr uint8_t window_kept_codes[] = {0x3B, 0x3F, 0x43, 0x57, 0x58, 0x0E};

// Besides being the starting settings, its keys are the codes the PC itself is given:
// pc_code_of_host_key answers with them.
const PlayerSettings defaults{};
PlayerSettings live;
// `slowest` starts afresh at each mark_slowest_speed, `slowest_of_run` only at start_speed_marks.
int slowest = full_speed, slowest_of_run = full_speed;

template <typename Names> int index_of(const Names& names, std::string_view name) {
    const auto at = std::find(std::begin(names), std::end(names), name);
    return at == std::end(names) ? -1 : static_cast<int>(at - std::begin(names));
}

bool window_keeps(uint8_t code) {
    return std::find(std::begin(window_kept_codes), std::end(window_kept_codes), code) !=
           std::end(window_kept_codes);
}

// Writes only after the checks pass, so a refusal leaves the settings as they were. With the
// defaults, giving 0x48 to key.down is refused as "is already key.up"; giving a key the code it
// has already is accepted. To swap two keys, one must first be moved to a third code.
bool set_key(PlayerSettings& s, int key, std::string_view value, std::string& problem) {
    uint8_t code = 0;
    // A code without a name is refused as well, since player_setting_value has to write it back as
    // text.
    if (!pc::key_from_name(value, code) || pc::key_name(code) == nullptr) {
        problem = "is not a key";
        return false;
    }
    if (window_keeps(code)) {
        problem = "is kept by the window";
        return false;
    }
    for (int other = 0; other < pc_key_count; ++other) {
        if (other != key && s.keys[other] == code) {
            problem = std::string("is already ") + key_settings[other];
            return false;
        }
    }
    s.keys[key] = code;
    return true;
}

bool set_pad(PlayerSettings& s, int role, std::string_view value, std::string& problem) {
    const int button = index_of(pad_button_names, value);
    if (button < 0) {
        problem = "is not a pad button";
        return false;
    }
    for (int other = 0; other < pad_role_count; ++other) {
        if (other != role && static_cast<int>(s.pad[other]) == button) {
            problem = std::string("is already ") + pad_settings[other];
            return false;
        }
    }
    s.pad[role] = static_cast<PadButton>(button);
    return true;
}

// A decimal number of at most three digits, nothing else.
bool small_number(std::string_view value, int& n) {
    // Three digits keep n at 999 at most, so the sum below cannot overflow. Leading zeros pass:
    // "075" is 75.
    if (value.empty() || value.size() > 3) return false;
    n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return true;
}

bool set_volume(PlayerSettings& s, std::string_view value, std::string& problem) {
    int n = 0;
    if (!small_number(value, n) || n < lowest_volume || n > full_volume) {
        problem = "is not a volume from 0 to 100";
        return false;
    }
    s.volume = n;
    return true;
}

bool set_speed(PlayerSettings& s, std::string_view value, std::string& problem) {
    int n = 0;
    if (!small_number(value, n) ||
        std::find(std::begin(speeds), std::end(speeds), n) == std::end(speeds)) {
        problem = "is not a speed of 100, 75 or 50";
        return false;
    }
    s.speed = n;
    return true;
}

bool set_palette(PlayerSettings& s, std::string_view value, std::string& problem) {
    // The palette is written only when the name is found, so a refusal keeps the old one.
    if (palette_from_name(value, s.palette)) return true;
    problem = "is not a palette of game, deuteranopia, protanopia, tritanopia or contrast";
    return false;
}

} // namespace

bool is_player_setting(std::string_view name) {
    return index_of(key_settings, name) >= 0 || index_of(pad_settings, name) >= 0 ||
           name == volume_setting || name == palette_setting || name == speed_setting;
}

bool set_player_setting(PlayerSettings& s, std::string_view name, std::string_view value,
                        std::string& problem) {
    if (const int key = index_of(key_settings, name); key >= 0)
        return set_key(s, key, value, problem);
    if (const int role = index_of(pad_settings, name); role >= 0)
        return set_pad(s, role, value, problem);
    if (name == volume_setting) return set_volume(s, value, problem);
    if (name == speed_setting) return set_speed(s, value, problem);
    if (name == palette_setting) return set_palette(s, value, problem);
    problem = "is not a setting";
    return false;
}

// Gives the text set_player_setting reads back, and an empty string for a name that is no setting.
// A key's code must have a name, which set_key makes sure of.
std::string player_setting_value(const PlayerSettings& s, std::string_view name) {
    if (const int key = index_of(key_settings, name); key >= 0) return pc::key_name(s.keys[key]);
    if (const int role = index_of(pad_settings, name); role >= 0)
        return pad_button_name(s.pad[role]);
    if (name == volume_setting) return std::to_string(s.volume);
    if (name == speed_setting) return std::to_string(s.speed);
    if (name == palette_setting) return palette_name(s.palette);
    return "";
}

const char* palette_name(Palette palette) {
    return palette_names[static_cast<int>(palette)];
}

bool palette_from_name(std::string_view name, Palette& palette) {
    const int at = index_of(palette_names, name);
    if (at < 0) return false;
    palette = static_cast<Palette>(at);
    return true;
}

const char* pad_button_name(PadButton button) {
    return pad_button_names[static_cast<int>(button)];
}

bool window_keeps_key(uint8_t host_code) {
    return window_keeps(host_code);
}

// The marks only go down here: playing at 100, then 50, then 100 again leaves both at 50.
void set_player_settings(const PlayerSettings& settings) {
    live = settings;
    slowest = std::min(slowest, live.speed);
    slowest_of_run = std::min(slowest_of_run, live.speed);
}

void mark_slowest_speed() {
    // Starts from the speed in force, not from full speed, so a game begun at 75 counts as played
    // at 75 even if it is raised at once. The run's mark is left alone.
    slowest = live.speed;
}

int slowest_speed() {
    return slowest;
}

void start_speed_marks() {
    slowest = slowest_of_run = live.speed;
}

int slowest_speed_of_run() {
    return slowest_of_run;
}

// The reference is to `live` itself, so what it shows changes with the next set_player_settings.
const PlayerSettings& player_settings() {
    return live;
}

// With key.up moved to 0x11, 0x11 gives 0x48, 0x48 gives 0, and a code in neither table gives
// itself.
uint8_t pc_code_of_host_key(const PlayerSettings& s, uint8_t host_code) {
    // Keys given out are looked up before the defaults. If up and down are swapped, 0x50 must give
    // 0x48 here; the second loop would find it among the defaults and silence it.
    for (int key = 0; key < pc_key_count; ++key) {
        if (s.keys[key] == host_code) return defaults.keys[key];
    }
    for (int key = 0; key < pc_key_count; ++key) {
        if (defaults.keys[key] == host_code) return 0; // its PC key went to another key
    }
    return host_code;
}

PadButton pad_button_of(const PlayerSettings& s, PadRole role) {
    return s.pad[static_cast<int>(role)];
}

// Expects a volume of 0 or more. At 50 a sample of 200 is 72 above silence and becomes 128 + 36 =
// 164; at 0 each sample becomes 128. The division rounds towards silence, so a result lies between
// 128 and the old sample and fits its byte.
void apply_volume(uint8_t* samples, int count, int volume) {
    if (volume >= full_volume) return;
    for (int i = 0; i < count; ++i) {
        const int wave = samples[i] - silence;
        samples[i] = static_cast<uint8_t>(silence + wave * volume / full_volume);
    }
}

// Worked out from the whole count, not by adding up rounded steps, so the rounding never builds
// up. Retrace 70 at 8 eighths is due after 1,000,000,000 ns at speed 100 and after twice that at
// 50. The pace and the speed must be above zero, as they are divided by.
int64_t paced_offset_ns(uint64_t paced, int pace_eighths, int speed) {
    const Wide total = Wide{paced} * ns_per_second * game_pace_eighths * full_speed;
    const Wide per = Wide{pc::retraces_per_second} * static_cast<unsigned>(pace_eighths) *
                     static_cast<unsigned>(speed);
    return static_cast<int64_t>(total / per);
}

} // namespace host
