// Fuzzes the settings file: reading it and writing the window's state back into it. Whatever it
// holds, the values taken lie in their ranges and each warning is one printable line naming the
// file and line; the file written back keeps every line that sets no window state, reads back
// with the state written, warns about no more lines than before, and writing the same state
// again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "machine/settings.h"

namespace {

constexpr const char* path = "/c/glouto/glouto.conf";
constexpr size_t longest_warning = 300; // what the user wrote is shown cut and escaped

machine::Options read(const std::string& text, std::vector<std::string>& warnings) {
    const char* args[] = {"glouto"};
    machine::Options o;
    std::string error;
    if (!machine::parse_command_line(1, args, o, error)) std::abort();
    machine::apply_settings(text, path, o, warnings);
    return o;
}

void check_warnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) {
        if (w.rfind(std::string(path) + ":", 0) != 0 || w.size() > longest_warning) std::abort();
        for (const char c : w) {
            if (c < 0x20 || c > 0x7E) std::abort();
        }
    }
}

// The lines that set neither fullscreen nor scale, in order.
std::vector<std::string> other_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string head = line.substr(0, line.find('#'));
        const size_t eq = head.find('=');
        std::string name = eq == std::string::npos ? "" : head.substr(0, eq);
        name.erase(0, name.find_first_not_of(" \t\r"));
        name.erase(name.find_last_not_of(" \t\r") + 1);
        if (name != "fullscreen" && name != "scale") lines.push_back(line);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const machine::WindowState state{(data[0] & 1) != 0, 1 + data[0] % 16};
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> warnings;
    const machine::Options o = read(text, warnings);
    check_warnings(warnings);
    if (o.scale < 0 || o.scale > machine::highest_window_scale) std::abort();
    if (o.card.port < 0x210 || o.card.port > 0x280 || o.card.irq < 3 || o.card.irq > 15 ||
        o.card.dma > 3) {
        std::abort();
    }

    const std::string written = machine::settings_with(text, state);
    if (other_lines(written) != other_lines(text)) std::abort();
    std::vector<std::string> again;
    const machine::Options back = read(written, again);
    check_warnings(again);
    if (back.fullscreen != state.fullscreen || back.scale != state.scale) std::abort();
    if (again.size() > warnings.size()) std::abort();
    if (machine::settings_with(written, state) != written) std::abort();
    return 0;
}
