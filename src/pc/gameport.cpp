#include "pc/gameport.h"

namespace pc {

namespace {
bool attached;
uint16_t axis_x, axis_y;
bool button;
} // namespace

bool gameport_read_axes(uint16_t& x, uint16_t& y) {
    if (!attached) return false;
    x = axis_x;
    y = axis_y;
    return true;
}

bool gameport_button1() {
    return attached && button;
}

void gameport_attach(uint16_t x, uint16_t y) {
    attached = true;
    axis_x = x == 0 ? 1 : x; // a count that answered is at least 1
    axis_y = y == 0 ? 1 : y;
}

void gameport_detach() {
    attached = false;
    button = false;
}

void gameport_set_button(bool pressed) {
    button = pressed;
}

bool gameport_attached() {
    return attached;
}

void reset_gameport() {
    attached = false;
    axis_x = axis_y = 0;
    button = false;
}

} // namespace pc
