// Fuzzes the whole program with input: the bytes become a script of key, stick and button
// events, and the game runs on it headless for a short while, in this process, from a clean
// start each time. The sanitizers watch every screen the input reaches; the program must leave
// through its normal exit path with status 0.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/program.h"
#include "pc/key_names.h"
#include "session/recordings/script.h"
#include "session/run/run.h"

namespace {

constexpr uint32_t frames = 1500;

std::string script_path;
std::vector<std::string> key_names;

// Three bytes an event: the gap in frames since the last one, what happens, and a value.
std::string script_from(const uint8_t* data, size_t size) {
    std::string text;
    uint32_t frame = 1;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        frame += data[i] % 64;
        if (frame >= frames) break;
        const uint8_t what = data[i + 1], value = data[i + 2];
        const std::string at = std::to_string(frame) + " ";
        const std::string& key = key_names[value % key_names.size()];
        switch (what % 8) {
        case 0:
        case 1: text += at + "tap " + key + "\n"; break;
        case 2:
        case 3: text += at + "press " + key + "\n"; break;
        case 4: text += at + "release " + key + "\n"; break;
        case 5: {
            // Counts near either end and in between, the same for both axes or not.
            const unsigned x = value == 0 ? 1u : value * 257u, y = 1u + (what >> 3) * 2080u;
            text += at + "stick " + std::to_string(x) + " " + std::to_string(y) + "\n";
            break;
        }
        case 6: text += at + (value & 1 ? "button down\n" : "button up\n"); break;
        default: text += at + "stick off\n"; break;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The farewell of every run would fill the fuzzer's output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    script_path = "/tmp/glouto-game-fuzz-" + std::to_string(getpid()) + ".txt";
    std::atexit([] { std::remove(script_path.c_str()); });
    for (int code = 1; code < 0x80; ++code) {
        if (const char* name = pc::key_name(static_cast<uint8_t>(code))) {
            key_names.emplace_back(name);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(script_path.c_str(), "w");
    if (f == nullptr) std::abort();
    const std::string text = script_from(data, size);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    session::reset_session();
    const std::string limit = std::to_string(frames);
    const char* const argv[] = {"glouto",      "--headless", "--frames",
                                limit.c_str(), "--script",   script_path.c_str()};
    if (session::run_program(6, argv, glouto_main) != 0) std::abort();
    return 0;
}
