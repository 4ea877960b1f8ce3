#include "host/window.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "host/desktop.h"
#include "host/host_log.h"
#include "host/key_map.h"
#include "host/libraries.h"
#include "host/picture.h"
#include "host/player_settings.h"
#include "host/png.h"
#include "host/recolour.h"
#include "host/screenshot.h"
#include "host/sdl.h"
#include "host/settings_screen.h"
#include "host/window_input.h"
#include "pc/clock.h"
#include "pc/loaded_program.h"
#include "pc/vga.h"

// With AddressSanitizer: SDL 2.26 leaves libdbus's global state allocated at SDL_Quit (it never
// calls dbus_shutdown), so LeakSanitizer would fail every run that opened the video subsystem,
// even one that found no display. That allocation is the library's; leaks of the program's own
// still count.
#if defined(__SANITIZE_ADDRESS__)
#define GLOUTO_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLOUTO_LEAKS_CHECKED 1
#endif
#endif
#ifdef GLOUTO_LEAKS_CHECKED
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
// Nor does it say so on stderr, where a run's messages are checked.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace host::window {

namespace {

constexpr int base_width = 320;
constexpr int base_height = 200;
constexpr int aspect_height = 240; // 4:3 window height per 320 columns
constexpr int default_scale = 3;
constexpr int64_t ns_per_second = 1000000000;
constexpr int64_t resync_after_ns = 100000000; // fell behind by this much: start pacing afresh
constexpr int screenshot_zoom = 2;
constexpr int64_t title_shown_ns = 2 * ns_per_second;
constexpr const char* window_title = "GLOUTO";
constexpr uint32_t frame_wait_ms = 250; // how long a window manager may take to frame the window
constexpr uint32_t frame_poll_ms = 5;
constexpr Frame guessed_frame{0, 24, 0, 0}; // a title bar, until the window manager tells
constexpr int screen_wait_ms = 100; // the settings screen looks for a request to leave so often

struct State {
    bool fullscreen = false;
    int scale = 0;
};

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr; // the accelerated path, on hosts with a GPU
    SDL_Texture* texture = nullptr;
    bool open = false;
    bool no_aspect = false, integer_scale = false, pause_unfocused = false;
    bool focused = true;
    bool dirty = true;
    uint32_t shown_generation = 0;
    int64_t start_ns = 0;
    uint64_t paced = 0;
    int last_width = 0, last_height = 0;
    const void* last_pixels = nullptr; // the window surface's pixels as last converted into
    ShownPicture shown;                // what the texture or the window surface holds
    std::vector<uint32_t> picture;     // the texture's pixels, converted row by row
    // Fullscreen: by the window manager when there is one that does it, else by the window
    // itself, covering the display with no frame, and back to where it was.
    bool manager_fullscreen = true;
    bool fullscreen = false;
    SDL_Rect windowed{};        // the window's place and size before it went fullscreen
    int64_t title_until_ns = 0; // a message in the title until then
    std::string status;         // the title's lasting part after the name
    int pace_eighths = 8;
    State opened; // as the window opened: what the player changes is written back
    std::vector<uint32_t> screen_picture; // the settings screen over the darkened picture
};

Window w;

// GLOUTO_TIMING_LOG names a file that gets the time of every retrace, picture shown and audio
// block queued, for measuring; unset, nothing is written and nothing is timed.
std::FILE* timing = nullptr;

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * ns_per_second + t.tv_nsec;
}

// A GPU renders through the accelerated renderer; without one, SDL's renderers rasterise in
// software at a high cost, so the picture is converted and scaled straight into the window
// surface instead.
bool host_has_gpu() {
    if (const char* choice = std::getenv("GLOUTO_RENDERER")) return std::strcmp(choice, "gpu") == 0;
    return desktop::has_gpu();
}

SDL_Rect picture_rect(int width, int height) {
    const Rect r = host::picture_rect(width, height, {w.no_aspect, w.integer_scale});
    return SDL_Rect{r.x, r.y, r.w, r.h};
}

// The DAC's colours as the player's palette shows them.
void palette_lookup(const SDL_PixelFormat* format, uint32_t* lut) {
    uint8_t d[dac_bytes];
    recolour_dac(pc::dac(), player_settings().palette, d);
    for (int i = 0; i < 256; ++i) {
        lut[i] = SDL_MapRGB(format, pc::dac_to_8bit(d[3 * i]), pc::dac_to_8bit(d[3 * i + 1]),
                            pc::dac_to_8bit(d[3 * i + 2]));
    }
}

// Converts the rows that changed since the last conversion into this image, or the whole
// picture when `whole` or when the DAC or the rectangle changed.
RowSpan convert_scaled(uint8_t* pixels, int pitch, const SDL_Rect& r, const uint32_t* lut,
                       bool whole) {
    return convert_changed_rows(pixels, pitch, Rect{r.x, r.y, r.w, r.h}, lut, whole, w.shown);
}

// `whole`: the window's picture was lost (exposed, resized, fullscreen toggled).
void present_surface(bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (surface == nullptr) return;
    const bool resized = surface->w != w.last_width || surface->h != w.last_height;
    if (resized) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        w.last_width = surface->w;
        w.last_height = surface->h;
    }
    whole = whole || resized || surface->pixels != w.last_pixels;
    w.last_pixels = surface->pixels;
    const SDL_Rect r = picture_rect(surface->w, surface->h);
    uint32_t lut[256];
    if (surface->format->BytesPerPixel == 4) {
        palette_lookup(surface->format, lut);
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        convert_scaled(static_cast<uint8_t*>(surface->pixels), surface->pitch, r, lut, whole);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, base_width, base_height, 32,
                                                              SDL_PIXELFORMAT_ARGB8888);
        if (picture == nullptr) return;
        palette_lookup(picture->format, lut);
        convert_scaled(static_cast<uint8_t*>(picture->pixels), picture->pitch,
                       {0, 0, base_width, base_height}, lut, true);
        SDL_Rect dest = r;
        SDL_BlitScaled(picture, nullptr, surface, &dest);
        SDL_FreeSurface(picture);
    }
    SDL_UpdateWindowSurface(w.window);
}

// The palette in the ARGB8888 pixels of the texture and of the settings screen's image.
void argb_palette_lookup(uint32_t lut[256]) {
    SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    palette_lookup(format, lut);
    SDL_FreeFormat(format);
}

// The texture keeps what it got: only the rows that changed go to it.
void present_renderer() {
    const int pitch = base_width * 4;
    w.picture.resize(static_cast<size_t>(base_width) * base_height);
    uint32_t lut[256];
    argb_palette_lookup(lut);
    const RowSpan rows = convert_scaled(reinterpret_cast<uint8_t*>(w.picture.data()), pitch,
                                        {0, 0, base_width, base_height}, lut, false);
    if (rows.end > rows.first) {
        const SDL_Rect changed{0, rows.first, base_width, rows.end - rows.first};
        SDL_UpdateTexture(w.texture, &changed, w.picture.data() + rows.first * base_width, pitch);
    }
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(w.renderer, &width, &height);
    const SDL_Rect r = picture_rect(width, height);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &r);
    SDL_RenderPresent(w.renderer);
}

// The settings screen, drawn over a darkened copy of the picture in the window's own image; the
// image then no longer holds the game's picture, which is converted whole once the screen closes.
void present_settings_screen() {
    const int pitch = base_width * 4;
    w.screen_picture.resize(static_cast<size_t>(base_width) * base_height);
    uint32_t lut[256];
    argb_palette_lookup(lut);
    auto* pixels = reinterpret_cast<uint8_t*>(w.screen_picture.data());
    convert_picture(pixels, pitch, {0, 0, base_width, base_height}, lut);
    settings_screen::draw(settings_screen::screen(), w.screen_picture.data(),
                          settings_screen::font());
    w.shown.valid = false;
    if (w.renderer != nullptr) {
        SDL_UpdateTexture(w.texture, nullptr, pixels, pitch);
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(w.renderer, &width, &height);
        const SDL_Rect r = picture_rect(width, height);
        SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.texture, nullptr, &r);
        SDL_RenderPresent(w.renderer);
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, base_width, base_height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface != nullptr && picture != nullptr) {
        for (int y = 0; y < base_height; ++y)
            std::memcpy(static_cast<uint8_t*>(picture->pixels) + y * picture->pitch,
                        pixels + y * pitch, static_cast<size_t>(pitch));
        SDL_Rect r = picture_rect(surface->w, surface->h);
        SDL_BlitScaled(picture, nullptr, surface, &r);
        SDL_UpdateWindowSurface(w.window);
    }
    SDL_FreeSurface(picture);
}

// The window's icon, when the program gave one.
void set_icon() {
    const uint8_t* rgba = pc::program_icon();
    if (rgba == nullptr) return;
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormat(0, pc::icon_size, pc::icon_size, 32, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;
    auto* pixels = static_cast<uint32_t*>(icon->pixels);
    const int row = icon->pitch / 4;
    for (int y = 0; y < pc::icon_size; ++y) {
        for (int x = 0; x < pc::icon_size; ++x) {
            const uint8_t* p = rgba + 4 * (y * pc::icon_size + x);
            pixels[y * row + x] = SDL_MapRGBA(icon->format, p[0], p[1], p[2], p[3]);
        }
    }
    SDL_SetWindowIcon(w.window, icon);
    SDL_FreeSurface(icon);
}

void show_title(const std::string& title) {
    SDL_SetWindowTitle(w.window, title.c_str());
    w.title_until_ns = now_ns() + title_shown_ns;
}

// The title when no message is shown.
std::string lasting_title() {
    return w.status.empty() ? window_title : std::string(window_title) + " - " + w.status;
}

// The player sees in the title what became of the screenshot: a launcher user never sees stderr.
void take_screenshot() {
    std::vector<uint8_t> png;
    std::string reason = "the picture could not be encoded";
    const int height = (w.no_aspect ? base_height : aspect_height) * screenshot_zoom;
    std::string path;
    if (encode_scaled_png(pc::video_memory(), pc::dac(), base_width * screenshot_zoom, height, png))
        path = save_screenshot(pictures_folder(), std::time(nullptr), png, reason);
    if (path.empty()) {
        std::fprintf(stderr, "glouto: screenshot not saved: %s\n", reason.c_str());
        show_title(std::string(window_title) + " - screenshot not saved: " + reason);
        return;
    }
    std::fprintf(stderr, "glouto: screenshot saved to %s\n", path.c_str());
    show_title(std::string(window_title) + " - screenshot " + path.substr(path.rfind('/') + 1));
}

SDL_Rect window_rect() {
    SDL_Rect r{};
    SDL_GetWindowPosition(w.window, &r.x, &r.y);
    SDL_GetWindowSize(w.window, &r.w, &r.h);
    return r;
}

void set_fullscreen(bool full) {
    if (full == w.fullscreen) return;
    if (full) w.windowed = window_rect();
    w.fullscreen = full;
    if (w.manager_fullscreen) {
        SDL_SetWindowFullscreen(w.window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    } else {
        // No window manager: the window places itself, and the X server does as it is told.
        SDL_Rect r = w.windowed;
        if (full) SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w.window)), &r);
        SDL_SetWindowBordered(w.window, full ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowPosition(w.window, r.x, r.y);
        SDL_SetWindowSize(w.window, r.w, r.h);
    }
    w.dirty = true;
}

void toggle_fullscreen() {
    set_fullscreen(!w.fullscreen);
}

void open_settings_screen();
bool settings_screen_event(const SDL_Event& event, std::vector<pc::InputEvent>& live);

void handle(const SDL_Event& event, std::vector<pc::InputEvent>& live) {
    if (settings_screen_event(event, live)) return;
    switch (event.type) {
    case SDL_QUIT: pc::request_leave(); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const KeyAction action = handle_key(event.key, live);
        if (action == KeyAction::screenshot) take_screenshot();
        if (action == KeyAction::toggle_fullscreen) toggle_fullscreen();
        if (action == KeyAction::settings) open_settings_screen();
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: w.focused = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: w.focused = false; break;
        default: w.dirty = true; break;
        }
        break;
    case SDL_JOYDEVICEADDED: attach_device(event.jdevice.which, live); break;
    case SDL_JOYDEVICEREMOVED: detach_device(event.jdevice.which, live); break;
    default: break;
    }
}

// The frame the window manager put around the window, once it has: it may take a moment.
Frame window_frame() {
    Frame f;
    if (!w.manager_fullscreen) return f;
    for (uint32_t waited = 0; waited < frame_wait_ms; waited += frame_poll_ms) {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(w.window, &f.top, &f.left, &f.bottom, &f.right) == 0 &&
            f.top + f.left + f.bottom + f.right > 0)
            return f;
        SDL_Delay(frame_poll_ms);
    }
    return Frame{};
}

bool same_place(const Placement& a, const Placement& b) {
    return a.window.x == b.window.x && a.window.y == b.window.y && a.window.w == b.window.w &&
           a.window.h == b.window.h;
}

// The window at the scale asked for, or the largest that fits the usable area of its display
// with its frame, and centred there. It is sized and placed before it is shown, so that a window
// manager frames it there from the start; once the real frame is known, it is placed again if
// the frame differs from the guess.
void place_window(int scale, const WindowOptions& options) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(w.window)), &bounds) !=
        0) {
        SDL_ShowWindow(w.window);
        return;
    }
    const Rect usable{bounds.x, bounds.y, bounds.w, bounds.h};
    Placement p = window_placement(scale, options.no_aspect, usable,
                                   w.manager_fullscreen ? guessed_frame : Frame{});
    SDL_SetWindowSize(w.window, p.window.w, p.window.h);
    SDL_SetWindowPosition(w.window, p.window.x, p.window.y);
    SDL_ShowWindow(w.window);
    if (w.manager_fullscreen) {
        const Placement framed = window_placement(scale, options.no_aspect, usable, window_frame());
        if (!same_place(framed, p)) {
            SDL_SetWindowSize(w.window, framed.window.w, framed.window.h);
            SDL_SetWindowPosition(w.window, framed.window.x, framed.window.y);
        }
        p = framed;
    }
    if (p.scale != scale) {
        std::fprintf(stderr,
                     "glouto: scale %d does not fit the screen (%d x %d); the window opens at "
                     "scale %d\n",
                     scale, usable.w, usable.h, p.scale);
    }
}

// Fullscreen or not, and the size of the window when not, as the nearest scale.
State current_state() {
    State s;
    s.fullscreen = w.fullscreen;
    const SDL_Rect r = w.fullscreen ? w.windowed : window_rect();
    const int picture_height = w.no_aspect ? base_height : aspect_height;
    // The nearest scale of the two sides, rounded, as a window resized by hand rarely keeps 4:3.
    const int across = (r.w + base_width / 2) / base_width;
    const int down = (r.h + picture_height / 2) / picture_height;
    s.scale = std::clamp(std::min(across, down), lowest_window_scale, highest_window_scale);
    return s;
}

// The window never gets smaller than the picture at its smallest, 320 x 200, unless the screen is
// smaller still: then fullscreen must still cover the screen, no more.
void set_minimum_size() {
    SDL_Rect screen{};
    int width = base_width, height = base_height;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w.window)), &screen) == 0) {
        width = std::min(width, screen.w);
        height = std::min(height, screen.h);
    }
    SDL_SetWindowMinimumSize(w.window, width, height);
}

void open_settings_screen() {
    const State now = current_state();
    settings_screen::open(settings_screen::screen(), {now.scale, now.fullscreen});
    w.dirty = true;
}

// What the screen asks of the window itself: fullscreen, and the size of the window as a scale
// (the largest that fits, should the one asked for not).
void apply_settings_screen() {
    settings_screen::WindowSide& side = settings_screen::screen().window;
    if (side.fullscreen != w.fullscreen) set_fullscreen(side.fullscreen);
    if (!w.fullscreen && side.scale != current_state().scale) {
        WindowOptions options;
        options.no_aspect = w.no_aspect;
        place_window(side.scale, options);
        side.scale = current_state().scale;
    }
    w.dirty = true;
}

void settings_screen_key(const SDL_KeyboardEvent& key, std::vector<pc::InputEvent>& live) {
    using settings_screen::Move;
    settings_screen::Screen& screen = settings_screen::screen();
    // A release is the game's when the game had the press; a key pressed here keeps its release.
    if (key.type == SDL_KEYUP) {
        handle_key(key, live);
        return;
    }
    if (key.repeat != 0) return;
    const SDL_Scancode s = key.keysym.scancode;
    swallow_key(s);
    if (s == SDL_SCANCODE_F1) {
        screen.open = false;
    } else if (s == SDL_SCANCODE_ESCAPE) {
        settings_screen::move(screen, Move::back);
    } else if (screen.waiting) {
        settings_screen::press_key(screen, make_code_of_scancode(s));
    } else if (s == SDL_SCANCODE_UP) {
        settings_screen::move(screen, Move::up);
    } else if (s == SDL_SCANCODE_DOWN) {
        settings_screen::move(screen, Move::down);
    } else if (s == SDL_SCANCODE_LEFT) {
        settings_screen::move(screen, Move::left);
    } else if (s == SDL_SCANCODE_RIGHT) {
        settings_screen::move(screen, Move::right);
    } else if (s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER) {
        settings_screen::move(screen, Move::choose);
    }
}

void settings_screen_button(uint8_t button) {
    using settings_screen::Move;
    settings_screen::Screen& screen = settings_screen::screen();
    const std::optional<PadButton> pad = pad_button_of_sdl(button);
    if (screen.waiting && settings_screen::takes_button(screen.line) && pad) {
        settings_screen::press_button(screen, *pad);
        return;
    }
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: settings_screen::move(screen, Move::up); break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: settings_screen::move(screen, Move::down); break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: settings_screen::move(screen, Move::left); break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: settings_screen::move(screen, Move::right); break;
    case SDL_CONTROLLER_BUTTON_A: settings_screen::move(screen, Move::choose); break;
    case SDL_CONTROLLER_BUTTON_B: settings_screen::move(screen, Move::back); break;
    case SDL_CONTROLLER_BUTTON_GUIDE: screen.open = false; break;
    default: break;
    }
}

// A click or a touch, from the window's coordinates to the picture's.
void settings_screen_click(const SDL_MouseButtonEvent& click) {
    int window_w = 0, window_h = 0, out_w = 0, out_h = 0;
    SDL_GetWindowSize(w.window, &window_w, &window_h);
    if (w.renderer != nullptr) {
        SDL_GetRendererOutputSize(w.renderer, &out_w, &out_h);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(w.window)) {
        out_w = surface->w;
        out_h = surface->h;
    }
    if (window_w <= 0 || window_h <= 0 || out_w <= 0 || out_h <= 0) return;
    const SDL_Rect r = picture_rect(out_w, out_h);
    const int x = (click.x * out_w / window_w - r.x) * base_width / std::max(1, r.w);
    const int y = (click.y * out_h / window_h - r.y) * base_height / std::max(1, r.h);
    settings_screen::click(settings_screen::screen(), x, y);
}

// The guide button opens the screen too, unless the player gave it to a role.
bool guide_opens_screen(uint8_t button) {
    if (button != SDL_CONTROLLER_BUTTON_GUIDE) return false;
    for (int role = 0; role < pad_role_count; ++role) {
        if (pad_button_of(player_settings(), static_cast<PadRole>(role)) == PadButton::guide)
            return false;
    }
    return true;
}

// While the settings screen is open, the keyboard, the pad and the mouse are its own. False for
// an event it leaves to the window.
bool settings_screen_event(const SDL_Event& event, std::vector<pc::InputEvent>& live) {
    settings_screen::Screen& screen = settings_screen::screen();
    if (!screen.open) {
        if (event.type == SDL_CONTROLLERBUTTONDOWN && guide_opens_screen(event.cbutton.button))
            open_settings_screen();
        return false;
    }
    const settings_screen::WindowSide side = screen.window;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: settings_screen_key(event.key, live); break;
    case SDL_CONTROLLERBUTTONDOWN: settings_screen_button(event.cbutton.button); break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) settings_screen_click(event.button);
        break;
    default: return false;
    }
    if (side.fullscreen != screen.window.fullscreen || side.scale != screen.window.scale)
        apply_settings_screen();
    w.dirty = true;
    return true;
}

// The game does not run while the screen is open: the window waits on its events here, and
// pacing starts afresh once it closes.
void run_settings_screen(std::vector<pc::InputEvent>& live) {
    if (!settings_screen::screen().open) return;
    while (settings_screen::screen().open && !pc::leave_requested() && !desktop::display_gone()) {
        present();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, screen_wait_ms) != 0) handle(event, live);
    }
    settings_screen::screen().open = false;
    w.dirty = true;
    w.start_ns = now_ns();
    w.paced = 0;
}

} // namespace

bool available(std::string& reason) {
    if (load_sdl(reason)) return true;
    reason = "the window needs SDL 2, and " + reason;
    return false;
}

bool open(const WindowOptions& options, std::string& error) {
    if (!available(error)) return false;
    w = Window{};
    reset_input();
    settings_screen::screen() = settings_screen::Screen{};
    w.no_aspect = options.no_aspect;
    w.integer_scale = options.integer_scale;
    w.pause_unfocused = options.pause_unfocused;
    const bool gpu = host_has_gpu();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, gpu ? "1" : "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    route_host_messages();
    const char* chosen_driver = std::getenv("SDL_VIDEODRIVER");
    if (chosen_driver != nullptr && *chosen_driver == '\0') {
        error = "no display (SDL_VIDEODRIVER is set but empty)";
        return false;
    }
    if (const char* drivers = desktop::video_drivers();
        drivers != nullptr && chosen_driver == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display (") + SDL_GetError() + ")";
        return false;
    }
    // SDL falls back to an invisible off-screen display when there is none; that is no display
    // for a player, unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 ||
                                                 std::strcmp(driver, "dummy") == 0);
    if (invisible && std::getenv("SDL_VIDEODRIVER") == nullptr) {
        error = "no display";
        SDL_Quit();
        return false;
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    const int scale = options.scale > 0 ? options.scale : default_scale;
    const int height = (options.no_aspect ? base_height : aspect_height) * scale;
    w.window = SDL_CreateWindow(
        window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, base_width * scale, height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (w.window == nullptr) {
        error = std::string("no display (") + SDL_GetError() + ")";
        SDL_Quit();
        return false;
    }
    w.manager_fullscreen = desktop::manager_fullscreen(w.window);
    desktop::watch_display(w.window);
    place_window(scale, options);
    set_minimum_size();
    set_icon();
    if (options.fullscreen) set_fullscreen(true);
    w.opened = current_state();
    if (gpu) {
        w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_ACCELERATED);
        if (w.renderer != nullptr) {
            w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, base_width, base_height);
        }
        if (w.texture == nullptr && w.renderer != nullptr) {
            SDL_DestroyRenderer(w.renderer);
            w.renderer = nullptr;
        }
    }
    w.open = true;
    w.start_ns = now_ns();
    if (const char* path = std::getenv("GLOUTO_TIMING_LOG")) timing = std::fopen(path, "w");
    return true;
}

void close() {
    if (!w.open) return;
    close_devices();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // A display that went away takes no more requests (Xlib would end the process on the next
    // one): what was made on it goes with the process.
    if (!desktop::display_gone()) {
        if (w.texture != nullptr) SDL_DestroyTexture(w.texture);
        if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
        SDL_DestroyWindow(w.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    desktop::stop_watching();
    w.open = false;
    if (timing != nullptr) std::fclose(timing);
    timing = nullptr;
}

std::FILE* timing_log() {
    return timing;
}

void show_message(const std::string& text) {
    if (w.window != nullptr) show_title(std::string(window_title) + " - " + text);
}

void set_status(const std::string& text) {
    if (text == w.status) return;
    w.status = text;
    if (w.window != nullptr && w.title_until_ns == 0)
        SDL_SetWindowTitle(w.window, lasting_title().c_str());
}

void show_in_game(bool) {}

void set_pace_eighths(int eighths) {
    if (eighths == w.pace_eighths) return;
    w.pace_eighths = eighths;
    w.start_ns = now_ns();
    w.paced = 0;
}

// The title says where the replay stands (set_status): the window has no viewer bar.
void show_watch(const WatchShown&) {}

bool is_open() {
    return w.open;
}

WindowChanges changes() {
    const State now = current_state();
    WindowChanges c;
    if (now.fullscreen != w.opened.fullscreen) c.fullscreen = now.fullscreen;
    if (now.scale != w.opened.scale) c.scale = now.scale;
    for (const std::string& name : settings_screen::screen().changed)
        c.player.emplace_back(name, player_setting_value(player_settings(), name));
    return c;
}

bool display_lost() {
    return desktop::display_gone();
}

void pace() {
    ++w.paced;
    int64_t deadline =
        w.start_ns + paced_offset_ns(w.paced, w.pace_eighths, player_settings().speed);
    const int64_t now = now_ns();
    if (now - deadline > resync_after_ns) {
        w.start_ns = now;
        w.paced = 0;
        deadline = now;
    }
    desktop::sleep_until(deadline);
    if (timing != nullptr)
        std::fprintf(timing, "r %u %lld\n", pc::retrace_count(), static_cast<long long>(now_ns()));
    // Frozen while unfocused: only window events are handled, and closing still works.
    while (w.pause_unfocused && !w.focused && !pc::leave_requested()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100) != 0) {
            std::vector<pc::InputEvent> ignored;
            handle(event, ignored);
        }
        redraw_if_asked();
        w.start_ns = now_ns();
        w.paced = 0;
    }
}

void pump(std::vector<pc::InputEvent>& live) {
    if (desktop::display_gone()) return;
    if (w.title_until_ns != 0 && now_ns() >= w.title_until_ns) {
        SDL_SetWindowTitle(w.window, lasting_title().c_str());
        w.title_until_ns = 0;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event, live);
    run_settings_screen(live);
    read_controller(live);
}

void redraw_if_asked() {
    if (w.dirty) present();
}

void present() {
    const uint32_t generation = pc::display_generation();
    if (!w.dirty && generation == w.shown_generation) return;
    if (desktop::display_gone()) return;
    const bool lost = w.dirty;
    w.dirty = false;
    w.shown_generation = generation;
    const int64_t begun = timing != nullptr ? now_ns() : 0;
    if (settings_screen::screen().open) {
        present_settings_screen();
    } else if (w.renderer != nullptr) {
        present_renderer();
    } else {
        present_surface(lost);
    }
    // p RETRACE SHOWN REAL BEGUN: when the picture had gone to the display (monotonic, and
    // real time), and when presenting it began.
    if (timing != nullptr) {
        timespec real{};
        clock_gettime(CLOCK_REALTIME, &real);
        std::fprintf(timing, "p %u %lld %lld %lld\n", pc::retrace_count(),
                     static_cast<long long>(now_ns()),
                     static_cast<long long>(real.tv_sec) * ns_per_second + real.tv_nsec,
                     static_cast<long long>(begun));
    }
}

} // namespace host::window
