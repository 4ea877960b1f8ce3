// Input events in the binding script format, shared by --script, --record and --play: reading
// and writing them, and the settings line of a recording.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/player_settings.h"
#include "pc/input_event.h"
#include "pc/loaded_program.h"
#include "pc/sound_card.h"

namespace session {

using pc::InputEvent;

// The best score MEILLEUR starts at when nothing says otherwise, and so the least a settings
// line's `best` may say.
using pc::default_starting_best;
// The most a settings line's `best` may say: MEILLEUR shows eight digits.
constexpr uint32_t max_starting_best = 99'999'999;

// What changes the game's course besides the input: whether there is a card, its own settings
// and the BLASTER value the game read; and what the title shows from the start, the best score.
struct RunSettings {
    bool nosound = false;
    pc::CardSettings card;    // when there is a card
    bool has_blaster = false; // false: the game found no BLASTER
    std::string blaster;
    uint32_t best = default_starting_best;
};

bool same_settings(const RunSettings& a, const RunSettings& b);

// The longest line a script may have, line end excluded.
constexpr size_t max_script_line = 4096;
// The longest BLASTER value a recording keeps (the game reads far less of it).
constexpr size_t max_recorded_blaster = 512;

// A line of a script that travels in time (for tests and tools): at retrace `frame`, rewind goes
// back to the state of retrace `to`, save keeps the state of this one, load goes back to the one
// kept last. It takes effect when its retrace completes; the events after it count their frames
// from the retrace the run is then at. It stands before event `before` of the script.
struct TimeTravelLine {
    enum class Kind { rewind, save, load };
    Kind kind = Kind::save;
    uint32_t frame = 0;
    uint32_t to = 0; // for rewind
    size_t before = 0;
};

struct Script {
    bool has_settings = false;
    RunSettings settings;
    std::vector<InputEvent> events;
    std::vector<TimeTravelLine> travels;
    int first_travel_line = 0; // the line number of the first of them, 0 for none
    bool has_end = false;      // an end line: the retrace at which the recorded run left
    uint32_t end_frame = 0;
    bool assisted = false;                 // a "# assisted" line: the run rewound or loaded a state
    int assisted_speed = host::full_speed; // the slowest "# assisted speed N" line's
};

// The comment line that marks a recording whose run used time travel; followed by " speed N",
// one whose games were played at N percent of the game's speed.
constexpr std::string_view assisted_mark = "# assisted";
std::string assisted_line(int speed);
// Whether a line (without its end) is an assisted mark, and the speed it names (full speed for
// the mark alone).
bool parse_assisted_line(std::string_view line, int& speed);

// Reads a script line by line, so that a file is never held whole in memory: memory grows with
// the events kept only. `name` is used in messages ("name:line: reason").
class ScriptReader {
  public:
    explicit ScriptReader(std::string name) : name_(std::move(name)) {}
    // One line, without its line end. False with the message in `error` on a malformed line.
    bool line(std::string_view text, std::string& error);
    // The script read so far, taps' releases in their place.
    Script finish();

  private:
    std::string name_;
    Script script_;
    int number_ = 0;
    uint64_t lowest_frame_ = 0; // the next event's frame may not be below it
    std::string below_lowest_ = "frames must not decrease"; // what a frame below it gets
    uint32_t latest_frame_ = 0; // the latest frame of an event since the last time travel line
    uint32_t saved_frame_ = 0;  // the retrace of the last save, 0 for none
    bool seen_event_ = false;
    bool event_line(std::string_view text, const std::string& where, std::string& error);
    bool end_line(const std::vector<std::string>& w, const std::string& where, std::string& error);
    std::string time_travel_line(const TimeTravelLine& line);
};

// Parses script text. On a malformed line returns false with "name:line: reason" in `error` and
// leaves `out` alone. Taps become a press and a release, in frame order.
bool parse_script(std::string_view text, const std::string& name, Script& out, std::string& error);
bool parse_script(std::string_view text, const std::string& name, std::vector<InputEvent>& out,
                  std::string& error);
bool read_script_file(const std::string& path, Script& out, std::string& error);
bool read_script_file(const std::string& path, std::vector<InputEvent>& out, std::string& error);
// Reads a script from an open file (standard input, for one), named `name` in messages; the file
// is left open.
bool read_script_fd(int fd, const std::string& name, Script& out, std::string& error);

std::string format_event(const InputEvent& event);          // one script line, no line end
std::string format_time_travel(const TimeTravelLine& line); // the same
std::string format_settings(const RunSettings& settings);   // the settings line, no line end

} // namespace session
