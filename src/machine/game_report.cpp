/*
 * Passes the game's events to a single listener, stamped with the retrace count at the moment of
 * the call, and drops them when none is set; it also keeps the starting best score.
 */
#include "machine/game_report.h"

#include "machine/clock.h"
#include "machine/input_script.h"

namespace machine {

namespace {

GameListener listener;
uint32_t best = default_starting_best;

} // namespace

void report_game(GameEvent event, uint32_t score, uint16_t level) {
    if (listener != nullptr) listener({event, score, level, retrace_count()});
}

void set_game_listener(GameListener l) {
    listener = l;
}

uint32_t starting_best() {
    return best;
}

void set_starting_best(uint32_t b) {
    best = b;
}

void reset_game_report() {
    listener = nullptr;
    best = default_starting_best;
}

} // namespace machine
