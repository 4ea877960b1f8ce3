// The title and attract loop, and the keystroke wait the menu screens use.
#pragma once

void title_loop();
void title_screen();
void wait_any_key();
