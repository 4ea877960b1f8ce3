/*
 * Turns moves, key and button presses and clicks into changes of settings, and draws the result
 * over the picture. The table of lines drives it all: its order is the order on the screen, and
 * each line's kind decides how its value is stepped, captured and shown. Player settings go
 * through change(), which checks and stores them and notes their names; scale and fullscreen
 * change only in the Screen's window part, for the caller to apply. A key or pad line first goes
 * into waiting, and press_key or press_button acts only in that state.
 */
#include "host/settings_screen.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "pc/key_names.h"

namespace host::settings_screen {

namespace {

enum class Kind { key, pad, volume, palette, speed, scale, fullscreen };

// `index` selects the entry of PlayerSettings::keys on key lines and of PlayerSettings::pad on pad
// lines, and the search for a key or button already in use relies on it. It must therefore name
// the same key or role as `setting`. The other kinds don't read it.
struct LineOf {
    const char* label;
    Kind kind;
    const char* setting; // the player setting it changes ("" for the window's own)
    int index;           // the PC key or pad role
};

// Moves, clicks and drawing all follow this order. With 17 lines the message is drawn at y = 16 +
// 17 * 9 + 3 = 172; up to 19 lines leave it whole within the 200 rows.
constexpr LineOf lines[] = {
    {"HAUT", Kind::key, "key.up", 0},
    {"BAS", Kind::key, "key.down", 1},
    {"GAUCHE", Kind::key, "key.left", 2},
    {"DROITE", Kind::key, "key.right", 3},
    {"PAUSE", Kind::key, "key.pause", 4},
    {"SON", Kind::key, "key.sound", 5},
    {"ESPACE", Kind::key, "key.space", 6},
    {"ECHAP", Kind::key, "key.escape", 7},
    {"MANETTE TIR", Kind::pad, "pad.fire", 0},
    {"MANETTE ESPACE", Kind::pad, "pad.start", 1},
    {"MANETTE ECHAP", Kind::pad, "pad.back", 2},
    {"MANETTE J", Kind::pad, "pad.joystick", 3},
    {"VOLUME", Kind::volume, "volume", 0},
    {"COULEURS", Kind::palette, "palette", 0},
    {"VITESSE", Kind::speed, "speed", 0},
    {"TAILLE", Kind::scale, "", 0},
    {"PLEIN ECRAN", Kind::fullscreen, "", 0},
};
constexpr int count = static_cast<int>(std::size(lines));

constexpr const char* palette_labels[palette_count] = {"JEU", "DEUTERANOPIE", "PROTANOPIE",
                                                       "TRITANOPIE", "CONTRASTE"};
constexpr int volume_step = 10;
// The screen's sizes: up to 2560 x 1920, the largest displays; the settings file takes more.
constexpr int lowest_scale = 1, highest_scale = 8;

constexpr const char* title = "REGLAGES";
constexpr const char* press_a_key = "APPUYEZ SUR UNE TOUCHE";
constexpr const char* press_a_button = "APPUYEZ SUR UN BOUTON";
constexpr const char* kept_key = "TOUCHE GARDEE PAR LA FENETRE";
constexpr const char* unknown_key = "TOUCHE INCONNUE DU PC";
constexpr const char* taken_by = "DEJA PRISE PAR ";
constexpr const char* help = "ECHAP OU F1 POUR SORTIR";

// Where things are drawn, in pixels of the picture.
constexpr int title_y = 4;
constexpr int first_line_y = 16;
constexpr int line_step = 9;
constexpr int label_x = 16;
constexpr int value_x = 184;
constexpr int value_middle_x = 248;
constexpr int message_y = first_line_y + count * line_step + 3;
constexpr int bar_left = 8, bar_right = 312;

constexpr uint32_t opaque = 0xFF000000;
constexpr int darken_shift = 2; // the picture behind at a quarter of its light
// The shift moves the low bits of each channel into the top of the next one, and the mask clears
// them. 0xFF804020 shifted by 2 is 0x3FE01008, the mask leaves 0x201008, and with the alpha put
// back the pixel is 0xFF201008.
constexpr uint32_t darken_mask = 0x3F3F3F;
constexpr uint32_t title_colour = 0xFFFFD040;
constexpr uint32_t label_colour = 0xFFE0E0E0;
constexpr uint32_t value_colour = 0xFF80E0FF;
constexpr uint32_t chosen_bar = 0xFF304070;
constexpr uint32_t waiting_bar = 0xFF806020;
constexpr uint32_t message_colour = 0xFFFFA080;

Screen the_screen;
const uint8_t* the_font = nullptr;

const LineOf& line_of(const Screen& s) {
    return lines[s.line];
}

std::string capitals(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Changes one player setting by its value as the file writes it; `problem` when refused.
bool change(Screen& s, const char* setting, const std::string& value) {
    // Works on a copy, so a refused value leaves the settings in use untouched.
    PlayerSettings p = player_settings();
    std::string problem;
    if (!set_player_setting(p, setting, value, problem)) return false;
    set_player_settings(p);
    // A name is noted once, however many steps change its setting.
    if (std::find(s.changed.begin(), s.changed.end(), setting) == s.changed.end())
        s.changed.push_back(setting);
    return true;
}

// Stops at both ends of the list instead of wrapping. A value that is not in the list counts as
// just past its end, so a step either way gives the last value.
template <typename T, size_t N> int step_in(const T (&values)[N], T now, int by) {
    const int at = static_cast<int>(std::find(values, values + N, now) - values);
    return values[std::clamp(at + by, 0, static_cast<int>(N) - 1)];
}

// Left (-1) or right (+1) on a line's value.
void step(Screen& s, int by) {
    const PlayerSettings& p = player_settings();
    const LineOf& l = line_of(s);
    switch (l.kind) {
    case Kind::volume:
        change(s, l.setting,
               std::to_string(std::clamp(p.volume + by * volume_step, 0, full_volume)));
        break;
    case Kind::palette: {
        // Adding palette_count keeps the sum from going negative, so the choice wraps: with five
        // palettes, left from the first gives (0 - 1 + 5) % 5 = 4, the last.
        const int next = (static_cast<int>(p.palette) + by + palette_count) % palette_count;
        change(s, l.setting, palette_name(static_cast<Palette>(next)));
        break;
    }
    // Right goes slower, as the speeds are listed from the fastest.
    case Kind::speed: change(s, l.setting, std::to_string(step_in(speeds, p.speed, by))); break;
    case Kind::scale:
        // A scale above the screen's range comes back into it at the first step: from 12, left
        // gives 11, which is clamped to 8.
        s.window.scale = std::clamp(s.window.scale + by, lowest_scale, highest_scale);
        break;
    case Kind::fullscreen: s.window.fullscreen = !s.window.fullscreen; break;
    case Kind::key:
    case Kind::pad: break;
    }
}

void start_waiting(Screen& s) {
    const Kind k = line_of(s).kind;
    if (k != Kind::key && k != Kind::pad) return;
    s.waiting = true;
    s.message = k == Kind::key ? press_a_key : press_a_button;
}

std::string value_text(const Screen& s, const LineOf& l) {
    const PlayerSettings& p = player_settings();
    switch (l.kind) {
    case Kind::key:
    case Kind::pad: return capitals(player_setting_value(p, l.setting));
    case Kind::volume: return std::to_string(p.volume);
    case Kind::palette: return palette_labels[static_cast<int>(p.palette)];
    case Kind::speed: return std::to_string(p.speed);
    case Kind::scale: return std::to_string(s.window.scale);
    case Kind::fullscreen: return s.window.fullscreen ? "OUI" : "NON";
    }
    return "";
}

void fill(uint32_t* picture, int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        std::fill(picture + y * width + std::max(0, x0), picture + y * width + std::min(width, x1),
                  colour);
}

// The game's font holds capitals, digits and a few signs; anything else is left blank.
void text(uint32_t* picture, const uint8_t* font, int x, int y, const std::string& t,
          uint32_t colour) {
    // A character without a glyph still moves x on by 8 pixels. Lower-case letters would be left
    // blank, which is why key and button names go through capitals() first.
    for (const char c : t) {
        const bool drawn = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '/' || c == ',' || c == '!';
        for (int row = 0; drawn && row < glyph_size; ++row) {
            for (int col = 0; col < glyph_size; ++col) {
                const int px = x + col, py = y + row;
                // The font is one image 80 * 8 = 640 bytes wide, so a glyph's rows lie 640 bytes
                // apart. 'A' is glyph 65 - 32 = 33: its row 2 starts at 2 * 640 + 33 * 8 = 1544.
                const uint8_t lit =
                    font[row * font_glyphs * glyph_size + (c - font_first_code) * glyph_size + col];
                if (lit != 0 && px >= 0 && px < width && py >= 0 && py < height)
                    picture[py * width + px] = colour;
            }
        }
        x += glyph_size;
    }
}

} // namespace

int line_count() {
    return count;
}

bool takes_key(int line) {
    return lines[line].kind == Kind::key;
}

bool takes_button(int line) {
    return lines[line].kind == Kind::pad;
}

// The chosen line and the list of changed settings are kept from the last time the screen was
// open.
void open(Screen& s, const WindowSide& window) {
    s.open = true;
    s.waiting = false;
    s.message.clear();
    s.window = window;
}

void move(Screen& s, Move m) {
    // While a key or button is awaited, every move but back is ignored, so the chosen line cannot
    // change under the wait.
    if (s.waiting) {
        if (m == Move::back) {
            s.waiting = false;
            s.message.clear();
        }
        return;
    }
    s.message.clear();
    switch (m) {
    case Move::up: s.line = (s.line + count - 1) % count; break;
    case Move::down: s.line = (s.line + 1) % count; break;
    case Move::left: step(s, -1); break;
    case Move::right: step(s, 1); break;
    case Move::choose:
        if (takes_key(s.line) || takes_button(s.line)) {
            start_waiting(s);
        } else {
            step(s, 1);
        }
        break;
    case Move::back: s.open = false; break;
    }
}

// The wait ends before the key is checked, so after a refusal the line must be chosen again. The
// line's own present key is accepted, as the search for a duplicate skips that line.
void press_key(Screen& s, uint8_t host_code) {
    if (!s.waiting || !takes_key(s.line)) return;
    s.waiting = false;
    s.message.clear();
    const PlayerSettings& p = player_settings();
    const LineOf& l = line_of(s);
    if (window_keeps_key(host_code)) {
        s.message = kept_key;
        return;
    }
    // The setting is stored by the key's name, so a code without a name cannot be kept.
    if (host_code == 0 || pc::key_name(host_code) == nullptr) {
        s.message = unknown_key;
        return;
    }
    for (int other = 0; other < count; ++other) {
        if (takes_key(other) && other != s.line && p.keys[lines[other].index] == host_code) {
            s.message = std::string(taken_by) + lines[other].label;
            return;
        }
    }
    change(s, l.setting, pc::key_name(host_code));
}

void press_button(Screen& s, PadButton button) {
    if (!s.waiting || !takes_button(s.line)) return;
    s.waiting = false;
    s.message.clear();
    const PlayerSettings& p = player_settings();
    for (int other = 0; other < count; ++other) {
        if (takes_button(other) && other != s.line && p.pad[lines[other].index] == button) {
            s.message = std::string(taken_by) + lines[other].label;
            return;
        }
    }
    change(s, line_of(s).setting, pad_button_name(button));
}

void click(Screen& s, int x, int y) {
    if (y < first_line_y || x < bar_left || x >= bar_right) return;
    const int line = (y - first_line_y) / line_step;
    if (line >= count) return;
    s.waiting = false;
    s.message.clear();
    s.line = line;
    if (x < value_x) {
        start_waiting(s);
    } else {
        // On a key or pad line step() changes nothing, so a click on the value only chooses the
        // line and ends any wait.
        step(s, x < value_middle_x ? -1 : 1);
    }
}

void draw(const Screen& s, uint32_t* picture, const uint8_t* font) {
    // Darkens the picture in place, so each call needs a fresh one: a second pass over the same
    // pixels would leave a sixteenth of the light.
    for (int i = 0; i < width * height; ++i)
        picture[i] = opaque | ((picture[i] >> darken_shift) & darken_mask);
    if (font == nullptr) return;
    text(picture, font,
         (width - static_cast<int>(std::char_traits<char>::length(title)) * glyph_size) / 2,
         title_y, title, title_colour);
    for (int i = 0; i < count; ++i) {
        const int y = first_line_y + i * line_step;
        // The bar goes under the text, so it is filled first. It covers y - 1 to y + 7, nine rows,
        // which is the full step between lines.
        if (i == s.line)
            fill(picture, bar_left, y - 1, bar_right, y + glyph_size,
                 s.waiting ? waiting_bar : chosen_bar);
        text(picture, font, label_x, y, lines[i].label, label_colour);
        text(picture, font, value_x, y, value_text(s, lines[i]), value_colour);
    }
    const std::string bottom = s.message.empty() ? help : s.message;
    text(picture, font, (width - static_cast<int>(bottom.size()) * glyph_size) / 2, message_y,
         bottom, message_colour);
}

Screen& screen() {
    return the_screen;
}

void set_font(const uint8_t* font) {
    // Only the pointer is kept, so the font's bytes must stay valid for as long as the screen may
    // be drawn.
    the_font = font;
}

const uint8_t* font() {
    return the_font;
}

} // namespace host::settings_screen
