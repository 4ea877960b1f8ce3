// The plain SDL2 loop the window back end is measured against: a 320 x 200 streaming texture,
// written in full through SDL_LockTexture every frame, drawn by SDL's software renderer (no
// framebuffer acceleration, no clear) scaled to the window, and paced at 70 frames a second on
// the monotonic clock. Runs for the seconds given (default 60), or until closed or signalled.
//
//     sdl_reference [SECONDS] [WIDTH HEIGHT]
#include <SDL.h>
#include <time.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int texture_width = 320, texture_height = 200;
constexpr int64_t ns_per_second = 1000000000;
constexpr int frames_per_second = 70;

// Written by the signal handler and read by the loops, hence volatile sig_atomic_t, the type a
// handler may safely store to.
volatile std::sig_atomic_t stop;

void on_signal(int) {
    stop = 1;
}

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * ns_per_second + t.tv_nsec;
}

// Takes an absolute time on the same clock as now_ns, so a deadline already past returns at once.
void sleep_until(int64_t deadline) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(deadline / ns_per_second);
    t.tv_nsec = static_cast<long>(deadline % ns_per_second);
    // clock_nanosleep returns its error instead of setting errno. After an interruption the same
    // absolute deadline is reused, with no remainder to work out, unless a signal has set stop.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR && stop == 0) {
    }
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    // Width and height count only as a pair: with "10 640" the window stays 1280 x 960.
    const int width = argc > 3 ? std::atoi(argv[2]) : 1280;
    const int height = argc > 3 ? std::atoi(argv[3]) : 960;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // The hints come before the window, renderer and texture are created, since SDL reads them at
    // those points.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_reference: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("sdl_reference", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, 0);
    SDL_Renderer* renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture =
        renderer != nullptr
            ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                texture_width, texture_height)
            : nullptr;
    // Each creation is skipped once an earlier one fails, so this one test covers all three and
    // SDL_GetError still tells of the first failure.
    if (texture == nullptr) {
        std::fprintf(stderr, "sdl_reference: %s\n", SDL_GetError());
        return 1;
    }
    const int64_t start = now_ns();
    const int64_t frames = static_cast<int64_t>(seconds) * frames_per_second;
    for (int64_t frame = 1; frame <= frames && stop == 0; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) stop = 1;
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
            for (int y = 0; y < texture_height; ++y) {
                // Rows are stepped by pitch, in bytes, because SDL may pad them beyond 320 * 4.
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
                // The frame number shifts the pattern, so the pixels change every frame; a sum of
                // 1 gives 0xFF010203, opaque.
                for (int x = 0; x < texture_width; ++x)
                    row[x] = 0xFF000000u | static_cast<uint32_t>((x + y + frame) * 0x010203);
            }
            SDL_UnlockTexture(texture);
        }
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        // Deadlines are counted from start, so rounding and late frames don't add up: frame 1 is
        // due at 14285714 ns, frame 70 at exactly one second.
        sleep_until(start + frame * ns_per_second / frames_per_second);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
