// What the page gives the kept games (session/recordings/scores_page.cpp): the calls of scores.js,
// a JavaScript library of its own beside host.js.
#pragma once
#include <cstdint>

extern "C" {

// The best score the page keeps in the browser's storage; 0 when none.
uint32_t glouto_web_best_kept();
// A GAME OVER: the recording of the run up to it, its score, level (from 1), first and last
// retrace, and whether the run was assisted. The page keeps it when it is among its ten best,
// and offers it to the score board; 1 when it kept it.
int glouto_web_game_over(const char* recording, uint32_t score, uint32_t level, uint32_t start,
                         uint32_t end, int assisted);
}
