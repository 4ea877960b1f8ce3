// The cast screen: the four ghosts glide in from the right edge, and each one's name appears
// beside it once it stands.
#include <cstdint>

#include "gfx/frame_buffer.h"
#include "gfx/layout.h"
#include "gfx/pacing.h"
#include "gfx/palette.h"
#include "gfx/sprites.h"
#include "input/keys.h"
#include "screens/current_screen.h"
#include "screens/menu_keys.h"
#include "screens/screens.h"

namespace {

struct CastRow {
    int16_t ghost_y;
    uint8_t colour_offset;
    const char* name;
    Place name_at;
    uint8_t name_colour;
};

constexpr int row_count = 4;

// Row 2 wears ghost 3's colours in a round, row 3 ghost 2's.
constexpr CastRow cast_rows[row_count] = {
    {65, 16, "$TROMBILLE#", {94, 71}, 17},
    {80, 22, "$GRISOTTE# ", {94, 86}, 23},
    {95, 19, "$NANOU B#  ", {94, 101}, 20},
    {110, 25, "$ZEB#      ", {94, 116}, 26},
};

constexpr int16_t start_x = 303; // behind the blackened edge column
constexpr int16_t stop_x = 180;
// Both a state and the amount added to x. From 303 a ghost lands exactly on 180 after 123 moves;
// the equality tests on stop_x rely on that, and a longer step could skip past it.
constexpr int16_t moving = -1;
constexpr int16_t standing = 0;
constexpr int16_t hold_frames = 700;

constexpr uint8_t blank_slot = 2;
constexpr int16_t wipe_first_x = 0;
constexpr int16_t wipe_last_x = 288;
constexpr int16_t block_size = 16;

constexpr uint8_t ghost_left_sprite = sprite_ghost_left; // and its second frame
constexpr uint16_t anim_frame_bit = 8;

struct Cast {
    int16_t x[row_count];
    int16_t step[row_count];
    uint16_t frame;
    int16_t hold;
    bool done;
};

void wipe_band() {
    for (int16_t x = wipe_first_x; x <= wipe_last_x; x = static_cast<int16_t>(x + block_size)) {
        for (const CastRow& row : cast_rows) restore_background(x, row.ghost_y, blank_slot);
    }
}

void draw_ghosts(const Cast& c) {
    // Frames 0 to 7 show the first picture, 8 to 15 the second, then it repeats.
    const uint8_t sprite =
        (c.frame & anim_frame_bit) != 0 ? ghost_left_sprite + 1 : ghost_left_sprite;
    for (int i = 0; i < row_count; ++i) {
        draw_sprite(c.x[i], cast_rows[i].ghost_y, sprite, cast_rows[i].colour_offset);
    }
}

// Runs after draw_ghosts and before the frame is presented, so that ghosts still waiting at
// start_x are covered up.
void blacken_edge_column() {
    for (const CastRow& row : cast_rows) restore_background(start_x, row.ghost_y, blank_slot);
}

void erase_ghosts(const Cast& c) {
    for (int i = 0; i < row_count; ++i)
        restore_background(c.x[i], cast_rows[i].ghost_y, blank_slot);
}

// Rows in order, so the next ghost takes its first step in the frame the previous one stops.
void move_ghosts(Cast& c) {
    for (int i = 0; i < row_count; ++i) {
        c.x[i] = static_cast<int16_t>(c.x[i] + c.step[i]);
        // A resting ghost stays at 180, so without the standing test it would set the next one
        // moving again every frame, past its own stop.
        if (c.step[i] == standing || c.x[i] != stop_x) continue;
        c.step[i] = standing;
        if (i + 1 < row_count) c.step[i + 1] = moving;
        const CastRow& row = cast_rows[i];
        draw_text(row.name, row.name_at.x, row.name_at.y, row.name_colour);
    }
}

void one_frame(Cast& c) {
    draw_ghosts(c);
    c.frame = static_cast<uint16_t>(c.frame + 1);
    blacken_edge_column();
    wait_retrace();
    present_frame();
    blink_update();
    // Erasing uses the positions just drawn, so it has to come before move_ghosts changes them.
    erase_ghosts(c);
    move_ghosts(c);
    // The last ghost arrives in frame 489 (123 moves, then 122 more for each of the other three).
    // That frame already takes one off hold, so with no key pressed the loop ends after frame
    // 1188.
    if (c.x[row_count - 1] == stop_x) {
        c.hold = static_cast<int16_t>(c.hold - 1);
        if (c.hold == 0) c.done = true;
    }
    poll_keyboard();
    if (attract_menu_key()) c.done = true;
}

} // namespace

void cast_screen() {
    ScreenScope scope("cast");
    // The top-left corner of the picture becomes the blank that each wipe and erase puts down, so
    // it is saved before the first wipe_band.
    save_background(0, 0, blank_slot);
    wipe_band();
    Cast c{{start_x, start_x, start_x, start_x},
           {moving, standing, standing, standing},
           0,
           hold_frames,
           false};
    while (!c.done) one_frame(c);
    wipe_band();
}
