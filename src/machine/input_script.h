// Input events of the binding script format, shared by --script, --record and --play.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

struct InputEvent {
    enum class Kind { press, release, stick, button, stick_off };
    uint32_t frame = 0;
    Kind kind = Kind::press;
    uint8_t key = 0; // set-1 make code, for press and release
    uint16_t x = 0, y = 0;
    bool down = false; // for button
};

// Parses script text; `name` is used in messages. On a malformed line returns false with
// "name:line: reason" in `error`. Taps become a press and a release, in frame order.
bool parse_script(const std::string& text, const std::string& name, std::vector<InputEvent>& out,
                  std::string& error);
bool read_script_file(const std::string& path, std::vector<InputEvent>& out, std::string& error);

std::string format_event(const InputEvent& event); // one script line, no line end

// The key names of the script format and their make codes.
const char* key_name(uint8_t make_code); // nullptr for a key without a name
bool key_from_name(const std::string& name, uint8_t& make_code);

// Delivers an event to the keyboard or the game port.
void apply_event(const InputEvent& event);

} // namespace machine
