// Fuzzes the command line: the input is split into arguments at its NUL bytes. Whatever it
// accepts must hold values in their documented ranges; whatever it refuses must be named in
// the message, on one line of printable characters; and the same arguments always give the
// same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "session/options/options.h"

namespace {

bool same(const session::Options& a, const session::Options& b) {
    if (a.snaps.size() != b.snaps.size()) return false;
    for (size_t i = 0; i < a.snaps.size(); ++i) {
        if (a.snaps[i].retrace != b.snaps[i].retrace || a.snaps[i].file != b.snaps[i].file)
            return false;
    }
    return a.headless == b.headless && a.frames == b.frames && a.script_file == b.script_file &&
           a.record_file == b.record_file && a.play_file == b.play_file &&
           a.wav_file == b.wav_file && a.trace_file == b.trace_file && a.nosound == b.nosound &&
           a.card.present == b.card.present && a.card.port == b.card.port &&
           a.card.irq == b.card.irq && a.card.dma == b.card.dma && a.fullscreen == b.fullscreen &&
           a.scale == b.scale && a.no_aspect == b.no_aspect && a.integer_scale == b.integer_scale &&
           a.pause_unfocused == b.pause_unfocused && a.show_help == b.show_help &&
           a.show_version == b.show_version && a.game_args == b.game_args;
}

void check_accepted(const session::Options& o, const std::vector<std::string>& args) {
    if (o.scale < 0 || o.scale > 16) std::abort();
    for (const session::Snap& s : o.snaps) {
        if (s.retrace == 0 || s.file.empty()) std::abort();
    }
    if (o.card.port < 0x210 || o.card.port > 0x280 || o.card.irq < 3 || o.card.irq > 15 ||
        o.card.dma > 3) {
        std::abort();
    }
    // Every argument that is not an option (a lone "-" included) is kept, in order.
    size_t kept = 0;
    for (const std::string& a : args) {
        if (kept < o.game_args.size() && a == o.game_args[kept]) ++kept;
    }
    if (kept != o.game_args.size()) std::abort();
}

// A refusal is one line for stderr that names the option: printable characters only (what the
// user typed is shown escaped, and cut) and of a bounded length, whatever the arguments hold.
// The longest: a long option, the cut value escaped, and a list of the values it takes.
constexpr size_t longest_refusal = 256;

void check_refusal(const std::string& error) {
    if (error.empty() || error.find("option") == std::string::npos) std::abort();
    if (error.size() > longest_refusal) std::abort();
    for (const char c : error) {
        if (c < 0x20 || c > 0x7E) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"glouto"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (size > 0) args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());

    session::Options options;
    std::string error;
    const bool ok = session::parse_command_line(argc, argv.data(), options, error);
    if (ok) {
        check_accepted(options, {args.begin() + 1, args.end()});
    } else {
        check_refusal(error);
    }

    // The parser starts from the defaults each time: a second call gives the same.
    session::Options again;
    again.headless = !options.headless;
    again.snaps.push_back({7, "left over"});
    std::string error2;
    if (session::parse_command_line(argc, argv.data(), again, error2) != ok ||
        (ok && !same(options, again)) || (!ok && error2 != error)) {
        std::abort();
    }
    return 0;
}
