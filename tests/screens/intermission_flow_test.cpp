// The intermission in the whole program: once per game, right after the second cleared level.
// The program runs in-process with its sound card; the test watches it through the card's audio
// sink (the program installs its own retrace hook), clears levels by completing the pellet count
// and plays a second game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/program.h"
#include "game/state.h"
#include "input/keys.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/retrace.h"
#include "pc/sound_card.h"
#include "screens/current_screen.h"
#include "screens/harness.h"

namespace {

struct Plan {
    int games = 0;                 // games started so far
    int clears_wanted[2] = {3, 2}; // levels to clear in games 1 and 2
    int clears = 0;                // in the current game
    std::string last_screen;
    std::vector<std::string> screens; // each screen entered, with the game number
    std::vector<int> intermission_after_clears;
    bool quitting = false;
    uint32_t escape_release_at = 0;
};

Plan plan;

void on_block(const uint8_t*, int) {
    const std::string screen = current_screen;
    const bool entered = screen != plan.last_screen;
    plan.last_screen = screen;
    if (entered) {
        plan.screens.push_back(screen);
        if (screen == "level_clear") ++plan.clears;
        if (screen == "intermission") plan.intermission_after_clears.push_back(plan.clears);
        if (screen == "cast" && plan.games < 2) {
            ++plan.games;
            plan.clears = 0;
            plan.quitting = false;
            pc::key_press(scan_space);
        }
        if (screen == "cast" && plan.games == 2 && plan.screens.size() > 20) pc::request_leave();
    }
    if (screen != "round") return;
    const int game = plan.games - 1;
    if (plan.clears < plan.clears_wanted[game]) {
        game_state.pellets_eaten = 178;
        return;
    }
    if (game == 1) {
        pc::request_leave();
        return;
    }
    // Game 1 is left with Escape (recognised on its release).
    if (!plan.quitting) {
        plan.quitting = true;
        pc::key_press(scan_escape);
        plan.escape_release_at = pc::retrace_count() + 5;
    } else if (pc::retrace_count() >= plan.escape_release_at) {
        pc::key_release(scan_escape);
    }
}

class IntermissionFlow : public ScreenTest {};

TEST_F(IntermissionFlow, PlaysOncePerGameAfterTheSecondLevel) {
    plan = Plan{};
    pc::add_audio_sink(on_block);
    const char* argv[] = {"glouto"};
    glouto_main({1, argv, true});
    ASSERT_EQ(plan.games, 2) << "the second game started";
    EXPECT_EQ(plan.intermission_after_clears, (std::vector<int>{2, 2}));
    // Game 1: three levels cleared, the intermission only inside the second level's clear.
    std::vector<std::string> game_one;
    bool in_game = false;
    for (const std::string& s : plan.screens) {
        if (s == "round") in_game = true;
        if (in_game && (s == "title" || s == "cast")) break;
        if (in_game) game_one.push_back(s);
    }
    const std::vector<std::string> expected{"round",       "level_clear",  "round",
                                            "level_clear", "intermission", "round",
                                            "level_clear", "round"};
    EXPECT_EQ(game_one, expected);
}

} // namespace
