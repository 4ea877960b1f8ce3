// The title and attract loop.
#pragma once

void title_loop();
void title_screen();
