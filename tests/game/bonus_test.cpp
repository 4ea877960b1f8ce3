// Bonus fruit, extra lives, the lives row and the level icons.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "flow/program.h"
#include "flow/round_test_support.h"
#include "game/bonus.h"
#include "game/player.h"
#include "game/state.h"
#include "gfx/frame_buffer.h"
#include "sound/mixer.h"
#include "sound/samples.h"

namespace {

using glouto_test::all_black;
using glouto_test::block_at;
using glouto_test::CleanProgram;
using glouto_test::queue_random;
using glouto_test::rendered;

// Drives the bonus functions directly, one call standing for one frame, without playing a round.
// The tests write the global bonus, player and game state, script the random draws with
// queue_random where a result depends on them, call the function, then compare the state or 16 x
// 16 blocks of back_buffer. The fixture puts the timers and the extra-life threshold at their
// starting values. Table cases share one fixture, so each case has to set again whatever the case
// before it changed.
class BonusTest : public CleanProgram {
  protected:
    void SetUp() override {
        CleanProgram::SetUp();
        save_background(0, 0, 9); // the black square of the round start
        bonus_state.fruit_absent_timer = 1280;
        bonus_state.fruit_visible_timer = 0;
        bonus_state.fruit_eaten = 0;
        bonus_state.next_extra_life = 10000;
        bonus_state.extra_life_index = 0;
    }

    // A fruit on show, the player on it.
    static void fruit_on_show(uint16_t sprite) {
        // On show means an absent timer of 0, a visible timer above 0 and fruit_eaten at 0; the
        // tests below break these conditions one at a time.
        bonus_state.fruit_absent_timer = 0;
        bonus_state.fruit_visible_timer = 300;
        bonus_state.fruit_sprite = sprite;
        bonus_state.fruit_eaten = 0;
        player_state.player_x = 77;
        player_state.player_y = 100;
    }
};

// Serves both as the background for rendered() and as the expected block where no icon may stand.
const std::array<uint8_t, 256> black{};

// 1280 calls bring the absent timer to 0, and it takes one more call, with both timers at 0, to
// show the fruit.
TEST_F(BonusTest, FirstFruitShowsOnThe1281stCall) {
    int calls = 0;
    // The cap of 5000 ends the loop if the fruit never shows, so the test fails on the count
    // instead of hanging.
    while (bonus_state.fruit_visible_timer == 0 && calls < 5000) {
        fruit_timer();
        ++calls;
    }
    EXPECT_EQ(calls, 1281);
    EXPECT_EQ(bonus_state.fruit_absent_timer, 0);
    EXPECT_EQ(bonus_state.fruit_eaten, 0);
}

struct TimeCase {
    uint16_t random;
    uint16_t visible, absent;
};

TEST_F(BonusTest, ShownAndAbsentTimesComeFromTheLowTwoBits) {
    // With b the low two bits, the fruit shows for 300 + 100 x b frames and stays away for 2500 +
    // 1000 x b. 0x1232 has b = 2, giving 500 and 4500; its other bits are set to prove that they
    // play no part.
    const TimeCase cases[] = {
        {0x0000, 300, 2500}, {0xFFFD, 400, 3500}, {0x1232, 500, 4500}, {0x0007, 600, 5500}};
    for (const TimeCase& c : cases) {
        bonus_state.fruit_absent_timer = 0;
        bonus_state.fruit_visible_timer = 0;
        // The same word is queued first and third because the show time and the absence are drawn
        // separately, with the fruit's own draw between them.
        queue_random({c.random, 0, c.random});
        fruit_timer(); // shows: first draw the time, second the fruit
        EXPECT_EQ(bonus_state.fruit_visible_timer, c.visible) << c.random;
        for (int i = 0; i < c.visible - 1; ++i) fruit_timer();
        EXPECT_EQ(bonus_state.fruit_visible_timer, 1);
        EXPECT_EQ(bonus_state.fruit_absent_timer, 0);
        fruit_timer(); // the last shown frame runs out: third draw, the absence
        EXPECT_EQ(bonus_state.fruit_visible_timer, 0);
        EXPECT_EQ(bonus_state.fruit_absent_timer, c.absent) << c.random;
    }
}

struct ChoiceCase {
    uint16_t level;
    uint16_t fruits[4]; // for the second draw's low bits 0..3
};

TEST_F(BonusTest, FruitChoiceByLevel) {
    // The choice widens with the level up to level 3; level 12 repeats that row to show that
    // higher levels stay within it.
    const ChoiceCase cases[] = {{0, {37, 37, 37, 37}},
                                {1, {37, 37, 38, 38}},
                                {2, {37, 37, 38, 39}},
                                {3, {37, 38, 39, 40}},
                                {12, {37, 38, 39, 40}}};
    for (const ChoiceCase& c : cases) {
        game_state.level = c.level;
        for (uint16_t bits = 0; bits < 4; ++bits) {
            bonus_state.fruit_absent_timer = 0;
            bonus_state.fruit_visible_timer = 0;
            // Starts as eaten, so that the check below proves a new fruit clears the flag.
            bonus_state.fruit_eaten = 1;
            // The first draw only sets the show time. The second carries the tested bits under a
            // non-zero upper part: bits 2 gives 0x5552, which must choose the same fruit as a
            // plain 2.
            queue_random({0, static_cast<uint16_t>(0x5550 | bits)});
            fruit_timer();
            EXPECT_EQ(bonus_state.fruit_sprite, c.fruits[bits])
                << "level " << c.level << " bits " << bits;
            EXPECT_EQ(bonus_state.fruit_eaten, 0);
        }
    }
}

struct PointsCase {
    uint16_t fruit;
    uint16_t random;
    uint32_t points;
};

TEST_F(BonusTest, EatingTheFruitScoresItsPointsAndShowsItsPicture) {
    // Fruits 37 to 39 have fixed points. Fruit 40 scores 250 x (b + 1) from the low two bits of
    // one draw: 0x7E has b = 2, hence 750.
    const PointsCase cases[] = {{37, 0, 100},    {38, 0, 200},    {39, 0, 300},    {40, 0x00, 250},
                                {40, 0x01, 500}, {40, 0x7E, 750}, {40, 0xFF, 1000}};
    for (const PointsCase& c : cases) {
        game_state.score = 1000;
        fruit_on_show(c.fruit);
        start_effect(chomp, 0);
        queue_random({c.random});
        fruit_check();
        EXPECT_EQ(game_state.score, 1000 + c.points) << c.fruit << " " << c.random;
        EXPECT_EQ(bonus_state.fruit_visible_timer, 100);
        // The picture depends on the fruit and not on the points drawn: 40 turns into 44 for 250
        // as well as for 1000.
        EXPECT_EQ(bonus_state.fruit_sprite, c.fruit + 4);
        EXPECT_EQ(bonus_state.fruit_eaten, 1);
        EXPECT_EQ(mixer_state.fx_sample, &fruit_sound); // the chomp is cut off
        EXPECT_EQ(fx_remaining, fruit_sound.length);
    }
}

TEST_F(BonusTest, NothingScoresWithoutAFruitOnShowOrWithoutTouch) {
    struct Case {
        uint16_t absent, visible, eaten;
        int16_t x, y;
        const char* why;
    };
    // The eaten picture still has a running visible timer, so only fruit_eaten keeps it from
    // scoring again. The last two cases sit exactly on the limit: 85 - 77 and 100 - 92 are both 8,
    // which no longer touches.
    const Case cases[] = {
        {0, 90, 1, 77, 100, "the eaten picture"},       {500, 0, 0, 77, 100, "absent"},
        {0, 0, 0, 77, 100, "between absent and shown"}, {0, 300, 0, 85, 100, "8 pixels off"},
        {0, 300, 0, 77, 92, "8 pixels above"},
    };
    for (const Case& c : cases) {
        game_state.score = 0;
        bonus_state.fruit_absent_timer = c.absent;
        bonus_state.fruit_visible_timer = c.visible;
        bonus_state.fruit_eaten = c.eaten;
        bonus_state.fruit_sprite = 37;
        player_state.player_x = c.x;
        player_state.player_y = c.y;
        fruit_check();
        EXPECT_EQ(game_state.score, 0u) << c.why;
        // Eating would set this timer to 100, so an unchanged value shows that no fruit was taken.
        EXPECT_EQ(bonus_state.fruit_visible_timer, c.visible) << c.why;
    }
    // 7 pixels off in both directions still touches.
    fruit_on_show(37);
    player_state.player_x = 84;
    player_state.player_y = 93;
    fruit_check();
    EXPECT_EQ(game_state.score, 100u);
}

TEST_F(BonusTest, FruitCheckUsesThePresentPositionNotTheDrawnOne) {
    fruit_on_show(38);
    // The drawn position is far from the fruit, so a check that used it would score nothing.
    player_state.player_drawn_x = 10;
    player_state.player_drawn_y = 10;
    fruit_check();
    EXPECT_EQ(game_state.score, 200u);
}

TEST_F(BonusTest, FruitEatenOnItsLastFrameStillShowsItsPictureForAHundredFrames) {
    fruit_on_show(37);
    bonus_state.fruit_visible_timer = 1;
    fruit_check();
    EXPECT_EQ(bonus_state.fruit_visible_timer, 100);
    // The picture's end makes the only draw here: 2 gives an absence of 2500 + 2 x 1000 = 4500.
    queue_random({2});
    for (int i = 0; i < 99; ++i) fruit_timer();
    EXPECT_EQ(bonus_state.fruit_visible_timer, 1);
    EXPECT_EQ(bonus_state.fruit_sprite, 41);
    fruit_timer();
    EXPECT_EQ(bonus_state.fruit_visible_timer, 0);
    EXPECT_EQ(bonus_state.fruit_absent_timer, 4500);
}

struct LifeCase {
    uint32_t score;
    int lives_given; // by consecutive calls, one per frame
    uint32_t next;
};

TEST_F(BonusTest, ExtraLivesAtTheirThresholdsOnePerFrame) {
    // The thresholds passed are 10000, 30000, 60000 and then every 30000. A score of 30000 reached
    // at once passes two of them, so its two lives come in two successive calls.
    const LifeCase cases[] = {
        {9999, 0, 10000},  {10000, 1, 30000},  {29999, 1, 30000},   {30000, 2, 60000},
        {60000, 3, 90000}, {90000, 4, 120000}, {150000, 6, 180000},
    };
    for (const LifeCase& c : cases) {
        bonus_state.next_extra_life = 10000;
        bonus_state.extra_life_index = 0;
        game_state.lives = 2;
        game_state.score = c.score;
        int given = 0;
        // Ten calls are more than the six lives of the largest case, so the surplus calls also
        // prove that giving stops.
        for (int frame = 0; frame < 10; ++frame) {
            const int16_t before = game_state.lives;
            extra_life_check();
            EXPECT_LE(game_state.lives - before, 1);
            given += game_state.lives - before;
        }
        EXPECT_EQ(given, c.lives_given) << c.score;
        EXPECT_EQ(bonus_state.next_extra_life, c.next) << c.score;
    }
}

TEST_F(BonusTest, ExtraLifePlaysItsSoundAndRedrawsTheLives) {
    game_state.lives = 2;
    // Only the icon at 268 stands before the check, so the one at 252 must come from the redraw.
    draw_lives(game_state.lives); // one icon
    start_effect(ghost_eaten_sound, 0);
    game_state.score = 10000;
    extra_life_check();
    EXPECT_EQ(game_state.lives, 3);
    EXPECT_EQ(mixer_state.fx_sample, &extra_life_sound);
    EXPECT_EQ(fx_remaining, extra_life_sound.length);
    EXPECT_EQ(extra_life_playing, 1);
    EXPECT_EQ(block_at(252, 64), rendered(black, 3));
    EXPECT_EQ(block_at(268, 64), rendered(black, 3));
    EXPECT_EQ(bonus_state.extra_life_index, 1);
}

struct LivesCase {
    int16_t n;
    int icons;
};

TEST_F(BonusTest, LivesRowShowsOneIconLessThanTheLivesAtMostSix) {
    const LivesCase cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {7, 6}, {8, 6}, {30, 6}};
    for (const LivesCase& c : cases) {
        draw_lives(8); // a full row first: draw_lives must clear it
        draw_lives(c.n);
        for (int k = 2; k <= 7; ++k) {
            const int x = 300 - 16 * k;
            // Place k = 2 is the rightmost, at x = 268, and k = 7 the leftmost, at 188. With 3
            // lives there are 2 icons, so k = 2 and 3 are filled and the rest must be black.
            const bool shown = k <= c.icons + 1;
            EXPECT_EQ(block_at(x, 64), shown ? rendered(black, 3) : black)
                << "n " << c.n << " x " << x;
        }
    }
    // 3 lives: the icons stand at 252 and 268, nothing at 236.
    draw_lives(3);
    EXPECT_EQ(block_at(268, 64), rendered(black, 3));
    EXPECT_EQ(block_at(252, 64), rendered(black, 3));
    EXPECT_TRUE(all_black(block_at(236, 64)));
}

TEST_F(BonusTest, LevelIconsShowUpToFourFruits) {
    struct Case {
        uint16_t level;
        std::vector<int> sprites_from_right; // at x = 268, 252, 236, 220
    };
    const Case cases[] = {
        {0, {37}}, {1, {37, 38}}, {2, {37, 38, 39}}, {3, {37, 38, 39, 40}}, {9, {37, 38, 39, 40}}};
    for (const Case& c : cases) {
        // Without this, icons left by the case before could pass for this one's.
        clear_back_buffer();
        game_state.level = c.level;
        draw_level_icons();
        // Looks at five places although four is the most shown, so the fifth, at x = 204, must
        // stay black even at level 9.
        for (int k = 0; k < 5; ++k) {
            const int x = 268 - 16 * k;
            const auto expected =
                k < static_cast<int>(c.sprites_from_right.size())
                    ? rendered(black, static_cast<uint8_t>(c.sprites_from_right[k]))
                    : black;
            EXPECT_EQ(block_at(x, 96), expected) << "level " << c.level << " x " << x;
        }
    }
}

} // namespace
