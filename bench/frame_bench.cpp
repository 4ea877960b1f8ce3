// Costs of the frame: drawing work, the window's conversion, and whole headless frames of the
// attract sequence, of play and of play written as a video, beside a plain memcpy of the frame
// buffer for scale.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "flow/program.h"
#include "gfx/frame_buffer.h"
#include "host/picture.h"
#include "pc/clock.h"
#include "pc/retrace.h"
#include "pc/vga.h"
#include "session/run.h"
#include "session/video.h"

namespace {

void memcpy_frame_buffer(benchmark::State& state) {
    static uint8_t a[64000], b[64000];
    for (auto _ : state) {
        std::memcpy(b, a, sizeof a);
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memcpy_frame_buffer);

// One typical frame of drawing: 8 masked sprites over 8 saved backgrounds, 20 glyphs, present.
void drawing_frame(benchmark::State& state) {
    reset_program_state();
    for (auto _ : state) {
        for (int i = 8; i >= 1; --i)
            restore_background(static_cast<int16_t>(20 * i), 50, static_cast<uint8_t>(i));
        for (int i = 1; i <= 8; ++i) {
            save_background(static_cast<int16_t>(20 * i), 50, static_cast<uint8_t>(i));
            draw_sprite(static_cast<int16_t>(20 * i), 50, static_cast<uint8_t>(14 + i), 16);
        }
        for (int i = 0; i < 20; ++i)
            draw_glyph(static_cast<int16_t>(8 * i), 150, static_cast<uint8_t>('A' + i), 8);
        present_frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(drawing_frame);

void window_conversion(benchmark::State& state) {
    reset_program_state();
    const int width = static_cast<int>(state.range(0)), height = width * 3 / 4;
    std::vector<uint32_t> surface(static_cast<size_t>(width) * height);
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
    const host::Rect r = host::picture_rect(width, height, {});
    for (auto _ : state) {
        host::convert_picture(reinterpret_cast<uint8_t*>(surface.data()), width * 4, r, lut);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(window_conversion)->Arg(960)->Arg(1280);

// Whole frames of the program, headless, through its real entry point.
void headless_frames(benchmark::State& state, const std::string& script_text,
                     const std::vector<const char*>& more = {}) {
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    char path[] = "/tmp/glouto-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        if (write(fd, script_text.data(), script_text.size()) < 0) state.SkipWithError("write");
        close(fd);
    }
    const std::string frames_text = std::to_string(frames);
    std::vector<const char*> argv = {"glouto",   "--headless", "--frames", frames_text.c_str(),
                                     "--script", path};
    argv.insert(argv.end(), more.begin(), more.end());
    // The farewell goes to /dev/null while the program runs, and the report to the console after.
    std::fflush(stdout);
    const int console = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    for (auto _ : state) {
        session::reset_session();
        session::run_program(static_cast<int>(argv.size()), argv.data(), glouto_main);
    }
    std::fflush(stdout);
    dup2(console, STDOUT_FILENO);
    close(console);
    close(null_fd);
    unlink(path);
    const double all_frames = static_cast<double>(frames) * static_cast<double>(state.iterations());
    state.counters["ns_per_frame"] =
        benchmark::Counter(all_frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of the game's time for each second of the run's.
    state.counters["times_real_time"] =
        benchmark::Counter(all_frames / pc::retraces_per_second, benchmark::Counter::kIsRate);
}

void headless_attract(benchmark::State& state) {
    headless_frames(state, "");
}
BENCHMARK(headless_attract)->Arg(3000)->Unit(benchmark::kMillisecond);

// A game: Space at the title, then the player runs the maze under changing directions.
std::string play_script() {
    std::string s = "15 tap space\n";
    const char* keys[] = {"left", "up", "right", "down"};
    for (int i = 0; i < 100; ++i) {
        const int frame = 600 + 97 * i;
        s += std::to_string(frame) + " press " + keys[i % 4] + "\n";
        s += std::to_string(frame + 60) + " release " + keys[i % 4] + "\n";
    }
    return s;
}
void headless_play(benchmark::State& state) {
    headless_frames(state, play_script());
}
BENCHMARK(headless_play)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same game written as a video (a file of the temporary folder, removed after).
void headless_video(benchmark::State& state) {
    if (!session::video_available()) {
        state.SkipWithError("this build writes no videos");
        return;
    }
    const std::string video = "/tmp/glouto-bench-" + std::to_string(getpid()) + ".webm";
    headless_frames(state, play_script(), {"--video", video.c_str()});
    unlink(video.c_str());
}
BENCHMARK(headless_video)->Arg(4200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
