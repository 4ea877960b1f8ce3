/*
 * Runs the bonus fruit, awards extra lives and draws the two icon rows. The fruit cycle rests on
 * two countdowns in bonus_state: the absent one runs first, then the visible one, and when both
 * are zero fruit_timer picks a new fruit. fruit_check turns a touched fruit into its eaten picture
 * and reuses the visible countdown to time it. bonus_game_start has to set the extra-life
 * threshold before extra_life_check first runs, since its default of zero is met by any score.
 */
#include "game/bonus.h"

#include <cstdint>

#include "game/player.h"
#include "game/random.h"
#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "gfx/slots.h"
#include "gfx/sprites.h"
#include "sound/mixer.h"
#include "sound/samples.h"

BonusState bonus_state;

const uint32_t extra_life_steps[3] = {20000, 20000, 30000};

namespace {

constexpr uint16_t first_fruit_delay = 1280; // frames before a round's first fruit
constexpr uint32_t first_extra_life = 10000; // points of a game's first extra life

// The spare-life row: icon k (2..7) at x = 300 - 16k, y 64, erased with the black square of slot 9.
constexpr int16_t lives_row_y = 64;
constexpr int16_t lives_row_right = 300;
constexpr int16_t icon_step = 16;
constexpr int16_t lives_icon_first = 2;
constexpr int16_t lives_icon_last = 7;
constexpr uint8_t lives_icon_sprite = sprite_player_lives_icon;

// The level icons: fruit 37 + k at x = 268 - 16k, y 96, for k up to 3.
constexpr int16_t level_icons_y = 96;
constexpr int16_t level_icons_right = 268;
constexpr uint16_t level_icons_last = 3;

constexpr int16_t fruit_x = 77;
constexpr int16_t fruit_y = 100;
constexpr uint16_t first_fruit = sprite_cherries;
constexpr uint16_t mystery_fruit = 40;
constexpr uint16_t eaten_picture_offset = 4; // fruit n shows picture n + 4 once eaten
constexpr uint16_t fruit_kinds_max = 4;

constexpr uint16_t absent_base = 2500; // 2500, 3500, 4500 or 5500 frames
constexpr uint16_t absent_step = 1000;
constexpr uint16_t visible_base = 300; // 300, 400, 500 or 600 frames
constexpr uint16_t visible_step = 100;
constexpr uint16_t eaten_picture_frames = 100;
constexpr uint16_t two_bits = 3;

constexpr uint32_t fruit_points[3] = {100, 200, 300}; // fruits 37, 38, 39
constexpr uint32_t mystery_base = 250;                // 250, 500, 750 or 1000
constexpr uint32_t mystery_step = 250;

constexpr uint16_t extra_life_index_max = 2;

int16_t icon_x(int16_t right, int k) {
    return static_cast<int16_t>(right - icon_step * k);
}

// Gives 0 to 3. Each call uses up one step of the shared generator, so adding, dropping or
// reordering calls changes the numbers that follow.
uint16_t two_random_bits() {
    return static_cast<uint16_t>(rand250() & two_bits);
}

// The mystery fruit is drawn anew at each call: bits of 2 give 2 * 250 + 250 = 750. The range test
// keeps other codes from indexing outside fruit_points.
uint32_t points_of(uint16_t fruit) {
    if (fruit == mystery_fruit) return two_random_bits() * mystery_step + mystery_base;
    if (fruit < first_fruit || fruit > mystery_fruit) return 0;
    return fruit_points[fruit - first_fruit];
}

// The choice of fruit widens with the level, up to four kinds. The product is divided last, so at
// level 1 (2 kinds) bits 0, 1, 2, 3 give offsets 0, 0, 1, 1, and at level 2 (3 kinds) they give 0,
// 0, 1, 2.
void show_new_fruit() {
    const uint16_t kinds = game_state.level + 1u < fruit_kinds_max
                               ? static_cast<uint16_t>(game_state.level + 1u)
                               : fruit_kinds_max;
    bonus_state.fruit_visible_timer =
        static_cast<uint16_t>(two_random_bits() * visible_step + visible_base);
    bonus_state.fruit_sprite =
        static_cast<uint16_t>(first_fruit + two_random_bits() * kinds / fruit_kinds_max);
    bonus_state.fruit_eaten = 0;
}

} // namespace

// Clears all six icon places before drawing, so a smaller count leaves no old icons behind. Icons
// start at k = 2, which shows one fewer than n: three lives draw two icons, at x = 252 and 268.
// Below two lives nothing is drawn, and above seven the row stays full.
void draw_lives(int16_t n) {
    for (int k = lives_icon_last; k >= lives_icon_first; --k) {
        restore_background(icon_x(lives_row_right, k), lives_row_y, black_square_slot);
    }
    const int shown = n < lives_icon_last ? n : lives_icon_last;
    for (int k = shown; k >= lives_icon_first; --k) {
        draw_sprite(icon_x(lives_row_right, k), lives_row_y, lives_icon_sprite, 0);
    }
}

void draw_level_icons() {
    // Level 0 draws one icon at x = 268; from level 3 on there are four, the leftmost at x = 220.
    const int last = game_state.level < level_icons_last ? game_state.level : level_icons_last;
    for (int k = last; k >= 0; --k) {
        draw_sprite(icon_x(level_icons_right, k), level_icons_y,
                    static_cast<uint8_t>(first_fruit + k), 0);
    }
}

// Each call takes one step and returns. The call that brings the absent countdown to zero does not
// show the fruit yet; the next one does, so a round's first fruit appears on call 1281.
void fruit_timer() {
    if (bonus_state.fruit_absent_timer != 0) {
        --bonus_state.fruit_absent_timer;
        return;
    }
    if (bonus_state.fruit_visible_timer != 0) {
        --bonus_state.fruit_visible_timer;
        if (bonus_state.fruit_visible_timer == 0) {
            bonus_state.fruit_absent_timer =
                static_cast<uint16_t>(two_random_bits() * absent_step + absent_base);
        }
        return;
    }
    show_new_fruit();
}

void fruit_check() {
    // The eaten flag stops the picture left in the fruit's place from scoring again on later
    // frames while the player still stands on it.
    if (bonus_state.fruit_eaten != 0 || bonus_state.fruit_absent_timer != 0 ||
        bonus_state.fruit_visible_timer == 0)
        return;
    // The player's present position decides, not where it was last drawn.
    if (boxes_touch(player_state.player_x, player_state.player_y, fruit_x, fruit_y) == 0) return;
    // The points must be read before the sprite moves on to the eaten picture, because points_of
    // gives 0 for codes above 40.
    game_state.score += points_of(bonus_state.fruit_sprite);
    // Replaces whatever visible time was left. When it runs out, fruit_timer starts the next
    // absence just as for a fruit nobody ate.
    bonus_state.fruit_visible_timer = eaten_picture_frames;
    bonus_state.fruit_sprite =
        static_cast<uint16_t>(bonus_state.fruit_sprite + eaten_picture_offset);
    bonus_state.fruit_eaten = 1;
    start_effect(fruit_sound, 0);
}

void extra_life_check() {
    // Awards one life per call; a score that has passed two thresholds gets its second life on the
    // next call.
    if (game_state.score < bonus_state.next_extra_life) return;
    game_state.lives = static_cast<int16_t>(game_state.lives + 1);
    start_effect(extra_life_sound, 0);
    extra_life_playing = 1;
    draw_lives(game_state.lives);
    // The index moves before the step is read, so the thresholds run 10000, 30000, 60000 and then
    // every 30000 points.
    if (bonus_state.extra_life_index < extra_life_index_max) ++bonus_state.extra_life_index;
    bonus_state.next_extra_life += extra_life_steps[bonus_state.extra_life_index];
}

void bonus_round_start() {
    bonus_state.fruit_absent_timer = first_fruit_delay;
    bonus_state.fruit_eaten = 0;
    // A leftover visible time would bring back the previous round's fruit once the first absence
    // ended.
    bonus_state.fruit_visible_timer = 0;
}

void bonus_game_start() {
    bonus_state.extra_life_index = 0;
    bonus_state.next_extra_life = first_extra_life;
}
