// Costs of the frame: drawing work, the window's conversion, and whole headless frames of the
// attract sequence, of play and of play written as a video, beside a plain memcpy of the frame
// buffer for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_games.h"
#include "flow/program.h"
#include "gfx/frame_buffer.h"
#include "host/picture.h"
#include "pc/clock.h"
#include "pc/retrace.h"
#include "pc/vga.h"
#include "session/outputs/video.h"
#include "session/run/run.h"
#include "session/travel/time_travel.h"
#include "session/travel/whole_state.h"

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

// A file of the temporary folder holding the text (removed by its user).
std::string temporary_file(const std::string& text) {
    char path[] = "/tmp/glouto-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        if (write(fd, text.data(), text.size()) < 0) std::perror("write");
        close(fd);
    }
    return path;
}

// While it lives, the program's farewell goes to /dev/null; the report goes to the console after.
class QuietConsole {
  public:
    QuietConsole() {
        std::fflush(stdout);
        dup2(null_fd_, STDOUT_FILENO);
    }
    ~QuietConsole() {
        std::fflush(stdout);
        dup2(console_, STDOUT_FILENO);
        close(console_);
        close(null_fd_);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

  private:
    int console_ = dup(STDOUT_FILENO);
    int null_fd_ = open("/dev/null", O_WRONLY);
};

void run_program(const std::vector<const char*>& argv) {
    session::run_program(static_cast<int>(argv.size()), argv.data(), glouto_main);
}

// Runs the program with these arguments, its farewell sent to /dev/null.
void run_quietly(const std::vector<const char*>& argv) {
    const QuietConsole quiet;
    run_program(argv);
}

// Whole frames of the program, headless, through its real entry point.
void headless_frames(benchmark::State& state, const std::string& script_text,
                     const std::vector<const char*>& more = {}) {
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    const std::string path = temporary_file(script_text);
    const std::string frames_text = std::to_string(frames);
    std::vector<const char*> argv = {"glouto",   "--headless", "--frames", frames_text.c_str(),
                                     "--script", path.c_str()};
    argv.insert(argv.end(), more.begin(), more.end());
    {
        const QuietConsole quiet;
        for (auto _ : state) {
            session::reset_session();
            run_program(argv);
        }
    }
    unlink(path.c_str());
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

using bench::play_script;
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

// Whole states of a game in play, saved and restored while the game is parked at retrace 5000
// (restoring the state it is parked in changes nothing): the cost of each, and its size.
benchmark::State* parked_benchmark;

void save_while_parked(const std::vector<uint8_t>&) {
    std::vector<uint8_t> bytes;
    for (auto _ : *parked_benchmark) {
        session::save_whole_state(bytes);
        benchmark::ClobberMemory();
    }
    parked_benchmark->counters["state_bytes"] = static_cast<double>(bytes.size());
}

void restore_while_parked(const std::vector<uint8_t>&) {
    std::vector<uint8_t> bytes;
    session::save_whole_state(bytes);
    std::string error;
    for (auto _ : *parked_benchmark) {
        if (!session::restore_whole_state(bytes, error)) parked_benchmark->SkipWithError("refused");
        benchmark::ClobberMemory();
    }
}

// The program runs once, to retrace 5000 of the game, and the measure runs there.
void at_retrace_5000(benchmark::State& state, session::time_travel::StateTaker measure) {
    const std::string path = temporary_file(play_script());
    session::reset_session();
    parked_benchmark = &state;
    session::time_travel::take_state_at(5000, measure);
    run_quietly({"glouto", "--headless", "--frames", "5000", "--script", path.c_str()});
    unlink(path.c_str());
}

void state_save(benchmark::State& state) {
    at_retrace_5000(state, save_while_parked);
}
BENCHMARK(state_save)->Unit(benchmark::kMicrosecond);

void state_restore(benchmark::State& state) {
    at_retrace_5000(state, restore_while_parked);
}
BENCHMARK(state_restore)->Unit(benchmark::kMicrosecond);

// The same game with time travel on (its script saves after the game's end): a keyframe each
// second of the game, and what they hold at the end.
void headless_play_travelling(benchmark::State& state) {
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    headless_frames(state, play_script() + std::to_string(std::max(frames, 10400u)) + " save\n");
    state.counters["keyframes"] = static_cast<double>(session::time_travel::keyframes_kept());
    state.counters["keyframe_MB"] =
        static_cast<double>(session::time_travel::keyframe_bytes()) / 1e6;
}
BENCHMARK(headless_play_travelling)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- watching a replay of an hour

constexpr uint32_t hour = 3600 * pc::retraces_per_second;

// An hour of games: Space every few seconds starts one at the title, and the player turns.
std::string hour_script() {
    std::string s;
    const char* keys[] = {"left", "up", "right", "down"};
    for (uint32_t frame = 15, i = 0; frame < hour; frame += 97, ++i) {
        if (i % 3 == 0) s += std::to_string(frame) + " tap space\n";
        s += std::to_string(frame + 5) + " press " + keys[i % 4] + "\n";
        s += std::to_string(frame + 65) + " release " + keys[i % 4] + "\n";
    }
    return s;
}

// A temporary file that goes when the benchmarks end.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) unlink(path.c_str());
    }
};

// The recording of an hour of play, made once.
const std::string& hour_recording() {
    static TemporaryFile recording;
    std::string& path = recording.path;
    if (!path.empty()) return path;
    const std::string script = temporary_file(hour_script());
    path = temporary_file("");
    const std::string frames = std::to_string(hour);
    session::reset_session();
    run_quietly({"glouto", "--headless", "--nosound", "--frames", frames.c_str(), "--script",
                 script.c_str(), "--record", path.c_str()});
    unlink(script.c_str());
    return path;
}

using Clock = std::chrono::steady_clock;

// What the viewer is asked, in turn, and how long each took: from the request to the viewer's
// next turn, when the run stands at the retrace asked for.
struct Seeks {
    std::vector<session::viewer::Request> requests;
    size_t next = 0;
    bool waiting = false;
    Clock::time_point asked;
    std::vector<double> ms;
    std::vector<uint32_t> wanted, reached;
};
Seeks seeks;

bool next_seek(session::viewer::Request& request) {
    const auto now = Clock::now();
    if (seeks.waiting) {
        seeks.ms.push_back(std::chrono::duration<double, std::milli>(now - seeks.asked).count());
        seeks.reached.push_back(pc::retrace_count());
        seeks.waiting = false;
    }
    if (seeks.next >= seeks.requests.size()) return false;
    request = seeks.requests[seeks.next++];
    seeks.waiting = true;
    seeks.asked = Clock::now();
    return true;
}

// Watches the hour's replay headless with the requests; their times go to the counters.
void watch_hour(benchmark::State& state, std::vector<session::viewer::Request> requests,
                size_t measured_from) {
    const std::string& recording = hour_recording();
    // Last, to the end, where the run leaves (not measured).
    const size_t measured_to = requests.size();
    requests.push_back({session::viewer::Command::go_to, hour});
    std::vector<double> all;
    for (auto _ : state) {
        seeks = Seeks{};
        seeks.requests = requests;
        session::reset_session();
        session::time_travel::watch_headless_with(next_seek);
        run_quietly({"glouto", "--headless", "--nosound", "--play", recording.c_str()});
        for (size_t i = measured_from; i < std::min(measured_to, seeks.ms.size()); ++i)
            all.push_back(seeks.ms[i]);
        for (size_t i = 0; i < seeks.reached.size(); ++i) {
            if (requests[i].command == session::viewer::Command::go_to &&
                seeks.reached[i] != requests[i].retrace)
                state.SkipWithError("a seek stopped at another retrace than the one asked for");
        }
    }
    if (all.empty()) return;
    std::sort(all.begin(), all.end());
    state.counters["seeks"] = static_cast<double>(all.size());
    state.counters["median_ms"] = all[all.size() / 2];
    state.counters["worst_ms"] = all.back();
    state.counters["keyframes"] = static_cast<double>(session::time_travel::keyframes_kept());
    state.counters["keyframe_MB"] =
        static_cast<double>(session::time_travel::keyframe_bytes()) / 1e6;
}

session::viewer::Request go_to(uint32_t retrace) {
    return {session::viewer::Command::go_to, retrace};
}

// Seeks to retraces already seen: the whole hour is watched (at full speed) to its last minute,
// then the viewer goes to 200 places spread over it, near and far.
void watch_seek_seen(benchmark::State& state) {
    std::vector<session::viewer::Request> r = {{session::viewer::Command::pause, 0},
                                               go_to(hour - 4200)};
    uint32_t lcg = 12345;
    for (int i = 0; i < 200; ++i) {
        lcg = lcg * 1103515245u + 12345u;
        r.push_back(go_to(1 + (lcg >> 8) % (hour - 4200)));
    }
    watch_hour(state, r, 2);
}
BENCHMARK(watch_seek_seen)->Unit(benchmark::kMillisecond)->Iterations(1);

// From the start to the hour's end, never seen before: the run goes there at full speed.
void watch_seek_unseen(benchmark::State& state) {
    watch_hour(state, {{session::viewer::Command::pause, 0}, go_to(hour - 1)}, 1);
}
BENCHMARK(watch_seek_unseen)->Unit(benchmark::kMillisecond)->Iterations(1);

// Paused in the middle of the hour, a retrace back at a time, 500 times.
void watch_step_back(benchmark::State& state) {
    std::vector<session::viewer::Request> r = {{session::viewer::Command::pause, 0},
                                               go_to(hour / 2)};
    for (int i = 0; i < 500; ++i) r.push_back({session::viewer::Command::back, 0});
    watch_hour(state, r, 2);
}
BENCHMARK(watch_step_back)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
