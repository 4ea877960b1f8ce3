// Whole states in the page, as bench/frame_bench.cpp's state_save and state_restore measure them
// on the desktop: the game parked at retrace 5000 of a game in play, its state saved, then
// restored (restoring the state it is parked in changes nothing), in batches timed on the page's
// clock, performance.now, which a browser rounds to tens of microseconds. Prints one line of
// JSON; bench/web_state_bench.py runs it in chromium.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_games.h"
#include "flow/program.h"
#include "session/run/run.h"
#include "session/travel/fiber.h"
#include "session/travel/time_travel.h"
#include "session/travel/whole_state.h"

namespace {

constexpr int batches = 20;
constexpr int per_batch = 300;
constexpr uint32_t parked_at = 5000;
constexpr const char* script_path = "/play.txt";

using bench::play_script;

// Microseconds a time of `run` takes, the best and the median batch's.
template <typename Run> std::pair<double, double> time_batches(Run run) {
    std::vector<double> each;
    for (int b = 0; b < batches; ++b) {
        const double start = emscripten_get_now();
        for (int i = 0; i < per_batch; ++i) run();
        each.push_back((emscripten_get_now() - start) * 1000.0 / per_batch);
    }
    std::sort(each.begin(), each.end());
    return {each.front(), each[each.size() / 2]};
}

void measure(const std::vector<uint8_t>&) {
    std::vector<uint8_t> bytes;
    const auto save = time_batches([&bytes] { session::save_whole_state(bytes); });
    std::string error;
    bool refused = false;
    const auto restore =
        time_batches([&] { refused = refused || !session::restore_whole_state(bytes, error); });
    std::printf("{\"state_bytes\":%zu,\"game_bytes\":%zu,\"save_us\":[%.2f,%.2f],"
                "\"restore_us\":[%.2f,%.2f],\"times\":%d,\"refused\":%s}\n",
                bytes.size(), session::fiber::saved_size(), save.first, save.second, restore.first,
                restore.second, batches * per_batch, refused ? "true" : "false");
}

} // namespace

int main() {
    const std::string script = play_script();
    std::FILE* f = std::fopen(script_path, "w");
    if (f == nullptr || std::fwrite(script.data(), 1, script.size(), f) != script.size()) return 1;
    std::fclose(f);
    const std::string frames = std::to_string(parked_at);
    const char* const argv[] = {"glouto",       "--headless", "--no-config", "--frames",
                                frames.c_str(), "--script",   script_path};
    session::time_travel::take_state_at(parked_at, measure);
    return session::run_program(static_cast<int>(std::size(argv)), argv, glouto_main);
}
