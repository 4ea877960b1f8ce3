/*
 * Drops any earlier keystroke, then polls once per retrace until one arrives.
 */
#include "screens/menu_keys.h"

#include "gfx/pacing.h"

void wait_any_key() {
    key_word = 0;
    scan_code = 0;
    while (key_word == 0) {
        wait_retrace();
        poll_keyboard();
    }
}
