// What the game tells the machine of its games, and the best score it is handed at start-up.
// The game calls down into these; whoever runs the program (the kept scores, --verify) listens,
// so that the game never knows what becomes of its games.
#pragma once
#include <cstdint>

namespace machine {

enum class GameEvent : uint8_t {
    started,   // a game begins: the title's Space
    over,      // GAME OVER shows: the game's score and level are final
    abandoned, // the player gave the game up (Escape): it ends without a GAME OVER
};

struct GameReport {
    GameEvent event = GameEvent::started;
    uint32_t score = 0;
    uint16_t level = 0;   // 0-based, as the game counts
    uint32_t retrace = 0; // the retrace just completed when it happened
};

// Called by the game.
void report_game(GameEvent event, uint32_t score, uint16_t level);

using GameListener = void (*)(const GameReport& report);
void set_game_listener(GameListener listener);

// The score MEILLEUR starts at, as the run decided it (a recording's settings line, the kept
// games, or 10000).
uint32_t starting_best();
void set_starting_best(uint32_t best);

void reset_game_report();

} // namespace machine
