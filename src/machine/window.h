// The back end that a person plays on: a window showing the picture, live keyboard and controller
// input, wall-clock pacing, and the audio device. On a desktop it is an SDL window (window.cpp,
// audio.cpp); in the browser, the page (web/).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "machine/host.h"
#include "machine/input_script.h"
#include "machine/settings.h"

namespace machine::window {

bool open(const Options& options, std::string& error); // false: no display
void close();
bool is_open();

// What the player changed in the window since it opened: fullscreen or not, and the size of the
// window when not, as the nearest scale.
WindowChanges changes();
// Whether the display went away under the open window (the X server ended): the run was asked
// to leave, and its exit status is 1.
bool display_lost();

// Sleeps until the next retrace is due (and while the machine is frozen unfocused).
void pace();
// Collects the live input events since the last call; a quit request goes to the clock.
void pump(std::vector<InputEvent>& live);
// Shows video memory through the DAC, when it changed or the window needs it.
void present();
// Shows it again only when the window asked for it (uncovered, resized).
void redraw_if_asked();
// The GLOUTO_TIMING_LOG file while the window is open, else nullptr.
std::FILE* timing_log();

} // namespace machine::window

namespace machine::audio {

// Blocks of 256 arrive at retraces, each as it starts to play. While more than this is still
// waiting to be heard, what waits is stale: it is dropped, so the block that starts now is heard
// at once (a sound started now within a few tens of milliseconds) and the queue never creeps up.
constexpr int max_queued_samples = 256;

bool open(); // false: no audio device
void close();
void queue(const uint8_t* samples, int count);

} // namespace machine::audio
