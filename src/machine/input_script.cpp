/*
 * Turns script text into a frame-ordered list of input events and back into text, and hands single
 * events to the keyboard or the game port. read_script_file loads the whole file and passes it to
 * parse_script, which strips comments, splits each line into words and has parse_words append the
 * events. An error travels back as a reason string, empty on success, to which parse_script adds
 * the script's name and line number. key_names serves both directions, so a key name that parses
 * is also the one written out.
 */
#include "machine/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

#include "machine/gameport.h"
#include "machine/keyboard.h"
#include "machine/words.h"

namespace machine {

namespace {

struct KeyName {
    const char* name;
    uint8_t code;
};

// Set-1 make codes of every key a script can name.
constexpr KeyName key_names[] = {
    {"escape", 0x01},    {"1", 0x02},     {"2", 0x03},      {"3", 0x04},         {"4", 0x05},
    {"5", 0x06},         {"6", 0x07},     {"7", 0x08},      {"8", 0x09},         {"9", 0x0A},
    {"0", 0x0B},         {"minus", 0x0C}, {"equals", 0x0D}, {"backspace", 0x0E}, {"tab", 0x0F},
    {"q", 0x10},         {"w", 0x11},     {"e", 0x12},      {"r", 0x13},         {"t", 0x14},
    {"y", 0x15},         {"u", 0x16},     {"i", 0x17},      {"o", 0x18},         {"p", 0x19},
    {"enter", 0x1C},     {"a", 0x1E},     {"s", 0x1F},      {"d", 0x20},         {"f", 0x21},
    {"g", 0x22},         {"h", 0x23},     {"j", 0x24},      {"k", 0x25},         {"l", 0x26},
    {"semicolon", 0x27}, {"z", 0x2C},     {"x", 0x2D},      {"c", 0x2E},         {"v", 0x2F},
    {"b", 0x30},         {"n", 0x31},     {"m", 0x32},      {"comma", 0x33},     {"period", 0x34},
    {"slash", 0x35},     {"space", 0x39}, {"f1", 0x3B},     {"f2", 0x3C},        {"f3", 0x3D},
    {"f4", 0x3E},        {"f5", 0x3F},    {"f6", 0x40},     {"f7", 0x41},        {"f8", 0x42},
    {"f9", 0x43},        {"f10", 0x44},   {"up", 0x48},     {"left", 0x4B},      {"right", 0x4D},
    {"down", 0x50},
};

// These limits are the largest values the 32-bit frame and the 16-bit axis fields of InputEvent
// hold, so the casts after parse_decimal lose nothing.
constexpr unsigned long max_frame = 0xFFFFFFFFul;
constexpr unsigned long max_axis = 65535;

// A # cuts the line even inside a word; a line holding just a comment becomes empty, and
// parse_script skips it.
std::string strip_comment(const std::string& line) {
    const auto hash = line.find('#');
    return hash == std::string::npos ? line : line.substr(0, hash);
}

// Parses one line's words into events; returns the reason on failure.
std::string parse_words(const std::vector<std::string>& w, std::vector<InputEvent>& out) {
    // w must hold at least one word, which parse_script ensures by skipping blank lines.
    unsigned long frame = 0;
    if (!parse_decimal(w[0], 1, max_frame, frame)) return "frame must be a number from 1 up";
    if (w.size() < 2) return "missing event after the frame";
    InputEvent e;
    e.frame = static_cast<uint32_t>(frame);
    const std::string& verb = w[1];
    if (verb == "press" || verb == "release" || verb == "tap") {
        if (w.size() != 3) return verb + " takes one key name";
        if (!key_from_name(w[2], e.key)) return "unknown key " + quoted_word(w[2]);
        e.kind = verb == "release" ? InputEvent::Kind::release : InputEvent::Kind::press;
        out.push_back(e);
        // A tap is two events: "5 tap space" gives a press at frame 5 and a release at frame 6.
        if (verb == "tap") {
            // The release's frame would wrap round to 0 here. The press is already in out, but
            // parse_script drops its whole list on an error.
            if (e.frame == max_frame) return "tap at the last frame has no frame to release in";
            InputEvent up = e;
            up.kind = InputEvent::Kind::release;
            ++up.frame;
            out.push_back(up);
        }
        return "";
    }
    if (verb == "stick") {
        if (w.size() == 3 && w[2] == "off") {
            e.kind = InputEvent::Kind::stick_off;
            out.push_back(e);
            return "";
        }
        unsigned long x = 0, y = 0;
        if (w.size() != 4 || !parse_decimal(w[2], 1, max_axis, x) ||
            !parse_decimal(w[3], 1, max_axis, y)) {
            return "stick takes two counts from 1 to 65535, or 'off'";
        }
        e.kind = InputEvent::Kind::stick;
        e.x = static_cast<uint16_t>(x);
        e.y = static_cast<uint16_t>(y);
        out.push_back(e);
        return "";
    }
    if (verb == "button") {
        if (w.size() != 3 || (w[2] != "down" && w[2] != "up")) return "button takes 'down' or 'up'";
        e.kind = InputEvent::Kind::button;
        e.down = w[2] == "down";
        out.push_back(e);
        return "";
    }
    return "unknown event " + quoted_word(verb);
}

} // namespace

const char* key_name(uint8_t make_code) {
    for (const auto& k : key_names) {
        if (k.code == make_code) return k.name;
    }
    return nullptr;
}

bool key_from_name(const std::string& name, uint8_t& make_code) {
    for (const auto& k : key_names) {
        if (name == k.name) {
            make_code = k.code;
            return true;
        }
    }
    return false;
}

bool parse_script(const std::string& text, const std::string& name, std::vector<InputEvent>& out,
                  std::string& error) {
    // Events gather in a local list, so out changes only once the whole text has parsed.
    std::vector<InputEvent> events;
    std::istringstream in(text);
    std::string line;
    uint32_t last_frame = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(strip_comment(line));
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        // Marks where this line's events begin. The order check uses that first event, so after "5
        // tap a", whose release is at 6, the next line may still be at frame 5.
        const size_t before = events.size();
        const std::string reason = parse_words(w, events);
        // An empty reason means parse_words added at least one event, so events[before] exists;
        // the reason must be tested first.
        if (reason.empty() && events[before].frame < last_frame) {
            error = name + ":" + std::to_string(number) + ": frames must not decrease";
            return false;
        }
        if (!reason.empty()) {
            error = name + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        last_frame = events[before].frame;
    }
    // A tap's release may fall after later lines of its own frame: keep file order within a frame.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    out = std::move(events);
    return true;
}

bool read_script_file(const std::string& path, std::vector<InputEvent>& out, std::string& error) {
    struct stat st {};
    // On POSIX systems opening a folder for reading can succeed and fail at the first read, so a
    // folder is told apart here with its own message. A path that stat cannot reach falls through
    // to fopen, which reports it.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = path + ": is a folder, not a script";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot be read";
        return false;
    }
    std::string text;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and
    // must be asked before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot be read";
        return false;
    }
    return parse_script(text, path, out, error);
}

// Writes a line in the form parse_words accepts. A tap comes back as separate press and release
// lines, since the events keep no trace of it.
std::string format_event(const InputEvent& e) {
    std::string line = std::to_string(e.frame) + " ";
    switch (e.kind) {
    case InputEvent::Kind::press: return line + "press " + key_name(e.key);
    case InputEvent::Kind::release: return line + "release " + key_name(e.key);
    case InputEvent::Kind::stick:
        return line + "stick " + std::to_string(e.x) + " " + std::to_string(e.y);
    case InputEvent::Kind::button: return line + (e.down ? "button down" : "button up");
    case InputEvent::Kind::stick_off: return line + "stick off";
    }
    return line;
}

// Ignores e.frame: the caller picks the moment and the order of delivery.
void apply_event(const InputEvent& e) {
    switch (e.kind) {
    case InputEvent::Kind::press: key_press(e.key); break;
    case InputEvent::Kind::release: key_release(e.key); break;
    case InputEvent::Kind::stick: gameport_attach(e.x, e.y); break;
    case InputEvent::Kind::button: gameport_set_button(e.down); break;
    case InputEvent::Kind::stick_off: gameport_detach(); break;
    }
}

} // namespace machine
