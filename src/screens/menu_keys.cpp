/*
 * Waits for a keystroke by clearing the key state, then polling every retrace.
 */
#include "screens/menu_keys.h"

#include "gfx/pacing.h"

void wait_any_key() {
    keys_state.key_word = 0;
    keys_state.scan_code = 0;
    while (keys_state.key_word == 0) {
        wait_retrace();
        poll_keyboard();
    }
}
