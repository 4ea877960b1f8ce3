// Fuzzes the settings file: reading it and writing the window's changes back into it. Whatever it
// holds, the values taken lie in their ranges and each warning is one printable line naming the
// file and line; the file written back keeps every line that sets no changed window state, with
// its line end, and its byte order mark, reads back with the changes written, warns about no more
// lines than before, and writing the same changes again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "session/options/settings.h"

namespace {

constexpr const char* path = "/c/glouto/glouto.conf";
constexpr size_t longest_warning = 300; // what the user wrote is shown cut and escaped

session::Options read(const std::string& text, std::vector<std::string>& warnings) {
    const char* args[] = {"glouto"};
    session::Options o;
    std::string error;
    if (!session::parse_command_line(1, args, o, error)) std::abort();
    session::apply_settings(text, path, o, warnings);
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

// The lines that set none of the changed names, in order, each with its end (LF, CRLF or a CR
// alone), and the byte order mark as a line of its own.
std::vector<std::string> other_lines(const std::string& text, const host::WindowChanges& c) {
    std::vector<std::string> lines;
    size_t at = 0;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        lines.push_back("BOM");
        at = 3;
    }
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        end = end == std::string::npos ? text.size() : end;
        end += text.compare(end, 2, "\r\n") == 0 ? 2 : end < text.size() ? 1 : 0;
        const std::string line = text.substr(at, end - at);
        at = end;
        const std::string head = line.substr(0, line.find_first_of("#\r\n"));
        const size_t eq = head.find('=');
        std::string name = eq == std::string::npos ? "" : head.substr(0, eq);
        name.erase(0, name.find_first_not_of(" \t\r"));
        name.erase(name.find_last_not_of(" \t\r") + 1);
        if ((name == "fullscreen" && c.fullscreen) || (name == "scale" && c.scale)) continue;
        lines.push_back(line);
    }
    return lines;
}

// A line end of the written file's last line before the added ones is allowed to be new.
bool same_lines(std::vector<std::string> written, std::vector<std::string> before) {
    if (written.size() != before.size()) return false;
    if (!before.empty() && before.back().find_first_of("\r\n") == std::string::npos) {
        std::string& last = written.back();
        while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
    }
    return written == before;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte: whether each is changed, and to what.
    host::WindowChanges changes;
    if ((data[0] & 0x10) != 0) changes.fullscreen = (data[0] & 1) != 0;
    if ((data[0] & 0x20) != 0) changes.scale = 1 + (data[0] >> 1) % 8 + (data[0] >> 6) * 2;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> warnings;
    const session::Options o = read(text, warnings);
    check_warnings(warnings);
    if (o.scale < 0 || o.scale > host::highest_window_scale) std::abort();
    if (o.card.port < 0x210 || o.card.port > 0x280 || o.card.irq < 3 || o.card.irq > 15 ||
        o.card.dma > 3) {
        std::abort();
    }

    const std::string written = session::settings_with(text, changes);
    if (!changes.any() && written != text) std::abort();
    if (!same_lines(other_lines(written, changes), other_lines(text, changes))) std::abort();
    std::vector<std::string> again;
    const session::Options back = read(written, again);
    check_warnings(again);
    if (changes.fullscreen && back.fullscreen != *changes.fullscreen) std::abort();
    if (changes.scale && back.scale != *changes.scale) std::abort();
    if (again.size() > warnings.size()) std::abort();
    if (session::settings_with(written, changes) != written) std::abort();
    return 0;
}
