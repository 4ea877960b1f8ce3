/*
 * Turns each event into one keyboard or game port call at once, without looking at its frame.
 */
#include "pc/input_event.h"

#include "pc/gameport.h"
#include "pc/keyboard.h"

namespace pc {

void apply_event(const InputEvent& e) {
    switch (e.kind) {
    case InputEvent::Kind::press: key_press(e.key); break;
    case InputEvent::Kind::release: key_release(e.key); break;
    // Also attaches the stick, so moving it undoes an earlier stick_off.
    case InputEvent::Kind::stick: gameport_attach(e.x, e.y); break;
    case InputEvent::Kind::button: gameport_set_button(e.down); break;
    case InputEvent::Kind::stick_off: gameport_detach(); break;
    }
}

} // namespace pc
