// The game port: the two axis counts and button 1 of the first stick, or no answer.
#pragma once
#include <cstdint>

namespace pc {

// Times both axes. False when no stick answers; counts are 1..65535, growing right and down.
bool gameport_read_axes(uint16_t& x, uint16_t& y);
bool gameport_button1(); // true while pressed

// Used by the back ends.
void gameport_attach(uint16_t x, uint16_t y);
void gameport_detach();
void gameport_set_button(bool pressed);
bool gameport_attached();

class StateCopy;
void copy_gameport_state(StateCopy& copy);
void reset_gameport();

} // namespace pc
