// What the page gives the program: the calls of host.js, its JavaScript side.
#pragma once
#include <cstdint>

extern "C" {

// What the page tells the program without being called: host.js sets each word whenever the
// page's side changes, so that a retrace with nothing new makes no call to it.
struct WebInbox {
    volatile int32_t input;  // keys wait for glouto_web_next_key, or a controller has been seen
    volatile int32_t travel; // glouto_web_take_travel_keys has something to say
    volatile int32_t panel;  // the page's settings panel is open: the game waits
};
// The canvas takes the keys from now on; the page keeps `inbox` told.
void glouto_web_open(WebInbox* inbox);
double glouto_web_now(); // the page's clock, in milliseconds
int glouto_web_fast();   // 1: no pacing (fast=1)
// Suspends the program until the page's next animation frame, or for `ms` at most while the
// page is shown.
void glouto_web_next_frame(double ms);
void glouto_web_yield(); // suspends the program until the page has handled its events
// Draws rows [first, end) of the 320 x 200 picture on the canvas; the page keeps the rest.
void glouto_web_show(const uint32_t* rgba, int first, int end);

// The oldest live key event: 1 down, 2 up, 0 none; its key's name goes into `name`.
int glouto_web_next_key(char* name, int size);
// The first controller: false when there is none; otherwise its left stick's axes
// (-32768..32767), its D-pad, its south button, and Start, Back and Y (standard mapping), and
// every button of host::PadButton held, bit 1 << button.
struct WebPad {
    int32_t x, y;
    int32_t left, right, up, down, south;
    int32_t start, back, north;
    int32_t buttons;
};
int glouto_web_gamepad(WebPad* pad);

// The keys of time travel the page kept from the game since the last call: whether Backspace is
// held, and the presses of F5 and F9.
struct WebTravelKeys {
    int32_t rewinding, saves, loads;
};
void glouto_web_take_travel_keys(WebTravelKeys* keys);
// Shows "GLOUTO - text" as the page's title for a moment, then the title it had.
void glouto_web_show_message(const char* text);
// The title's lasting part after the name ("": "GLOUTO" alone).
void glouto_web_set_status(const char* text);
// Whether a game is on (1) or the title and its screens run (0): the page marks its root
// element, and shows the buttons of the title's choices between games.
void glouto_web_show_in_game(int on);

// Watching a replay: whether the page keeps the viewer's keys from the game and shows its bar.
void glouto_web_keep_watch_keys(int keep);
// One of the viewer's keys (host/window_keys.h): its index in the table and name, whether a held
// key presses again, and the KeyboardEvent codes and keys that give it, each list space-separated.
void glouto_web_bind_watch_key(int index, const char* name, int repeats, const char* codes,
                               const char* characters);
// The oldest press of the viewer's keys, buttons or scrub bar: 1 + its host::window::WatchKey,
// or 0 for none; `retrace` the one chosen on the scrub bar.
int glouto_web_next_watch_press(uint32_t* retrace);
// Where the replay stands, for the viewer bar.
void glouto_web_show_watch(uint32_t retrace, uint32_t end, int speed_eighths, int paused);

// The page's sound, from the first key or click on (1). While more than `max_queued` samples
// wait to be heard when a block comes, the waiting ones are dropped.
int glouto_web_audio_open(int max_queued);
void glouto_web_audio_queue(const uint8_t* samples, int count);
void glouto_web_audio_close();

void glouto_web_done(int status); // the program has left with this exit status
}
