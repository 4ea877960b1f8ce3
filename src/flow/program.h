// Program-wide state: the game variables carried from round to round and the global flags.
#pragma once
#include <cstdint>

// Round variables (loaded by the main loop before each round, read back after it).
extern uint32_t score;
extern uint32_t high_score; // 10000 at start-up, never reset during the run
extern int16_t lives;
extern uint16_t pellets_eaten;
extern uint16_t level; // 0-based
extern uint16_t round_result;

constexpr uint16_t round_running = 0;
constexpr uint16_t round_quit = 1;
constexpr uint16_t round_life_lost = 2;
constexpr uint16_t round_cleared = 3;

// Game variables of the main loop.
extern uint32_t game_score;
extern int16_t game_lives;
extern uint16_t game_pellets;
extern uint16_t game_level;

// Flags, each 0 or 1.
extern uint16_t sound_absent;
extern uint16_t joystick_off;
extern uint16_t psycho_mode;
extern uint16_t demo_mode;

// The whole program: start-up, main loop of title and games, leaving. Returns when the player
// leaves from the title, or when the machine asks to stop; the leaving steps run in both cases.
void glouto_main(int argc, const char* const* argv);

// Puts every variable of the program back to its start-up value.
void reset_program_state();
