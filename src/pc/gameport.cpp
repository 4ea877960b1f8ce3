/*
 * Holds one stick's state: the setters change it, and axes and button are reported only while it
 * is attached.
 */
#include "pc/gameport.h"

#include "pc/state_copy.h"

namespace pc {

namespace {
struct Gameport {
    bool attached = false;
    uint16_t axis_x = 0, axis_y = 0;
    bool button = false;
};
Gameport port;
} // namespace

bool gameport_read_axes(uint16_t& x, uint16_t& y) {
    if (!port.attached) return false;
    x = port.axis_x;
    y = port.axis_y;
    return true;
}

bool gameport_button1() {
    return port.attached && port.button;
}

void gameport_attach(uint16_t x, uint16_t y) {
    port.attached = true;
    port.axis_x = x == 0 ? 1 : x; // a count that answered is at least 1
    port.axis_y = y == 0 ? 1 : y;
}

void gameport_detach() {
    port.attached = false;
    // Without this, a button held at unplugging would still read as pressed after the next attach.
    port.button = false;
}

void gameport_set_button(bool pressed) {
    // Stored even while detached, but gameport_button1 hides it until a stick is attached.
    port.button = pressed;
}

bool gameport_attached() {
    return port.attached;
}

void copy_gameport_state(StateCopy& copy) {
    copy.field(port);
}

void reset_gameport() {
    port = Gameport{};
}

} // namespace pc
