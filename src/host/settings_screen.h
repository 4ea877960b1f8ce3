// The settings screen the window shows over the paused game (F1; the page: its Settings button):
// a line for each PC key, each pad role, the volume, the palette, the speed, the window's scale
// and fullscreen. Moves, presses and clicks change the player's settings at once; the screen is
// drawn over a darkened copy of the picture, in the window's own image, never in video memory.
// This is its model and its drawing; the window (window.cpp) feeds it and shows it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/player_settings.h"

namespace host::settings_screen {

constexpr int width = 320, height = 200; // the picture it is drawn over
constexpr int font_first_code = 32, font_glyphs = 80, glyph_size = 8;

// The window's own settings the screen shows and changes.
struct WindowSide {
    int scale = 3;
    bool fullscreen = false;
};

enum class Move { up, down, left, right, choose, back };

struct Screen {
    bool open = false;
    int line = 0;
    bool waiting = false; // for the new key or pad button of the line
    std::string message;  // what became of the last press, shown at the bottom
    WindowSide window;
    std::vector<std::string> changed; // the player settings the player changed, by name
};

// The number of lines, and whether a line takes a key or a pad button.
int line_count();
bool takes_key(int line);
bool takes_button(int line);

void open(Screen& s, const WindowSide& window);
// A move of the arrows, d-pad, Enter / A, Escape / B. Back while waiting stops waiting, else
// closes the screen.
void move(Screen& s, Move m);
// While waiting on a key line: the host key (its make code) pressed. Refused, with a message,
// when the window keeps it, no PC key can be it, or another line has it.
void press_key(Screen& s, uint8_t host_code);
// While waiting on a pad line: the pad button pressed; refused when another role has it.
void press_button(Screen& s, PadButton button);
// A click at (x, y) of the picture: on a line's name, that line (and a key or pad line waits);
// on its value, left or right of the value's middle as Left or Right.
void click(Screen& s, int x, int y);

// Draws the screen over `picture` (width x height pixels, 0xAARRGGBB): darkened, then the lines
// in the 8 x 8 glyphs of `font` (font_glyphs glyphs side by side from code 32, a byte a pixel,
// nonzero lit). Without a font, the picture is only darkened.
void draw(const Screen& s, uint32_t* picture, const uint8_t* font);

// The window's screen, and the font it is drawn with (the program's, handed over by the run:
// the host has no font of its own).
Screen& screen();
void set_font(const uint8_t* font);
const uint8_t* font();

} // namespace host::settings_screen
