/*
 * Reads input scripts line by line into events, time travel lines, settings and an end frame, and
 * writes the same kinds of line back as text. Whole texts and file descriptors both feed
 * ScriptReader::line, which sends a settings line one way and everything else to event_line. The
 * reader carries the lowest frame the next line may have and the latest frame already used, and a
 * time travel line resets both. After the last line, finish must be called once: it puts the
 * events in frame order and hands the script over. The parsing helpers return an empty string for
 * success and the reason for failure, to which the reader adds the name and line number.
 */
#include "session/recordings/script.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "base/system_files.h"
#include "pc/key_names.h"
#include "session/options/words.h"

namespace session {

namespace {

// The largest value of 32 bits, so a frame accepted by parse_decimal loses nothing when it is cast
// to uint32_t.
constexpr unsigned long max_frame = 0xFFFFFFFFul;
constexpr unsigned long max_axis = 65535;
constexpr size_t read_chunk = 65536;

constexpr std::string_view settings_word = "settings";
constexpr std::string_view best_word = "best";
constexpr std::string_view end_word = "end";
// The spaces belong to the word: assisted_line joins mark, word and number with nothing between,
// and parse_assisted_line compares against the same joined text.
constexpr std::string_view assisted_speed_word = " speed ";
// A UTF-8 byte order mark, which some editors put at the start of a text file; it means nothing.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The newline is absent because lines are cut at it before they get here. The carriage return
// counts as space, so files with CR LF line ends read like the others.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text and lives no longer than it does.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The words of an event line up to its comment.
std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> w;
    // Everything from the first # is dropped, so a line that is only a comment gives no words at
    // all; event_line relies on that to recognise one.
    const auto hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        if (i > start) w.emplace_back(line.substr(start, i - start));
    }
    return w;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The words of a settings line: plain words, or texts in double quotes in which \" \\ and \xNN
// stand for a quote, a backslash and any byte. A # outside quotes starts the comment.
bool split_settings_words(std::string_view line, std::vector<std::string>& w,
                          std::vector<bool>& quoted, std::string& reason) {
    // Words and their quoted flags are pushed together, so the two lists have the same length.
    // parse_settings needs the flags to tell the keyword none from a quoted text that reads the
    // same.
    size_t i = 0;
    for (;;) {
        while (i < line.size() && is_space(line[i])) ++i;
        if (i == line.size() || line[i] == '#') return true;
        std::string word;
        // A quote opens a text only at the start of a word. Inside a plain word it is an ordinary
        // character, so a"b is one plain word.
        if (line[i] != '"') {
            while (i < line.size() && !is_space(line[i]) && line[i] != '#') word += line[i++];
            w.push_back(word);
            quoted.push_back(false);
            continue;
        }
        // Starts past the opening quote and stops on the closing one, so # and spaces in between
        // are part of the text. The end of the line before a closing quote is an error.
        for (++i;; ++i) {
            if (i == line.size()) {
                reason = "a quoted text has no closing quote";
                return false;
            }
            const char c = line[i];
            if (c == '"') break;
            if (c != '\\') {
                word += c;
                continue;
            }
            if (i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                word += line[++i];
            } else if (i + 3 < line.size() && line[i + 1] == 'x' && hex_digit(line[i + 2]) >= 0 &&
                       hex_digit(line[i + 3]) >= 0) {
                // For \x41 the digits give 4 * 16 + 1 = 65, the letter A. Moving on by 3 here and
                // by 1 in the loop passes all four characters of the escape.
                word += static_cast<char>(hex_digit(line[i + 2]) * 16 + hex_digit(line[i + 3]));
                i += 3;
            } else {
                reason = "a quoted text holds an unknown escape (\\\", \\\\ or \\xNN)";
                return false;
            }
        }
        ++i;
        // Only a space, a comment or the end of the line may follow: "a"#c is accepted, "a"b is
        // not.
        if (i < line.size() && !is_space(line[i]) && line[i] != '#') {
            reason = "a quoted text must be followed by a space";
            return false;
        }
        w.push_back(word);
        quoted.push_back(true);
    }
}

// The inverse of the quoted part of split_settings_words. Bytes outside printable ASCII become
// escapes, so a newline is written as \x0A and the settings stay on one line.
std::string quote(std::string_view text) {
    std::string q = "\"";
    for (const char ch : text) {
        // Made unsigned first: where char is signed, a byte such as 0xE9 would be negative and
        // would not print as two hex digits.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            q += ch;
        } else {
            // Room for the backslash, the x, two digits and the closing zero.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            q += escape;
        }
    }
    return q + "\"";
}

// The words "best N" that may end a settings line: the score MEILLEUR starts at.
std::string parse_best(std::vector<std::string>& w, const std::vector<bool>& quoted,
                       RunSettings& s) {
    const size_t n = w.size();
    // Without an unquoted best in the last place but one there is nothing to read, and the
    // starting best keeps its default. A misplaced best is left in the words, for parse_settings
    // to refuse.
    if (n < 2 || w[n - 2] != best_word || quoted[n - 2]) return "";
    unsigned long best = 0;
    if (quoted[n - 1] || !parse_decimal(w[n - 1], default_starting_best, max_starting_best, best))
        return "best " + quoted_word(w[n - 1]) + " is not a score from " +
               std::to_string(default_starting_best) + " to " + std::to_string(max_starting_best);
    s.best = static_cast<uint32_t>(best);
    // Cuts the two words off so that parse_settings sees only the forms without them: settings
    // nosound best N has four words and becomes two. The quoted list keeps its length, so w.size()
    // is the one to go by.
    w.resize(n - 2);
    return "";
}

// settings nosound | settings card "TEXT" blaster "TEXT"|none, either followed by best N
std::string parse_settings(std::vector<std::string> w, const std::vector<bool>& quoted,
                           RunSettings& out) {
    // Filled apart from the result, so a line that fails leaves the caller's settings as they
    // were.
    RunSettings s;
    if (std::string reason = parse_best(w, quoted, s); !reason.empty()) return reason;
    if (w.size() == 2 && w[1] == "nosound" && !quoted[1]) {
        s.nosound = true;
        out = s;
        return "";
    }
    // The last word is either a quoted text or the bare word none. A quoted "none" is therefore a
    // BLASTER value spelled that way, not the absence of one.
    if (w.size() != 5 || w[1] != "card" || quoted[1] || !quoted[2] || w[3] != "blaster" ||
        quoted[3] || (!quoted[4] && w[4] != "none")) {
        return "settings takes 'nosound', or card \"SETTINGS\" blaster \"TEXT\" or none, then "
               "best N or nothing";
    }
    if (!pc::parse_card_settings(w[2].c_str(), s.card))
        return "card " + quoted_word(w[2]) + " is not card settings like \"A220 I5 D1\"";
    s.has_blaster = quoted[4];
    if (s.has_blaster) {
        // The escape \x00 can put such a byte in the text, though an environment value ends at its
        // first zero byte.
        if (w[4].find('\0') != std::string::npos) return "a BLASTER value holds no zero byte";
        s.blaster = w[4];
    }
    out = s;
    return "";
}

// Parses one event line's words into events; returns the reason on failure.
std::string parse_words(const std::vector<std::string>& w, std::vector<InputEvent>& out) {
    // Needs at least one word. A failure may leave events already added to the list, which
    // event_line removes again.
    unsigned long frame = 0;
    if (!parse_decimal(w[0], 1, max_frame, frame))
        return "frame " + quoted_word(w[0]) + " is not a number from 1 to " +
               std::to_string(max_frame);
    if (w.size() < 2) return "missing event after the frame";
    InputEvent e;
    e.frame = static_cast<uint32_t>(frame);
    const std::string& verb = w[1];
    if (verb == "press" || verb == "release" || verb == "tap") {
        if (w.size() != 3) return verb + " takes one key name";
        if (!pc::key_from_name(w[2], e.key)) return "unknown key " + quoted_word(w[2]);
        e.kind = verb == "release" ? InputEvent::Kind::release : InputEvent::Kind::press;
        out.push_back(e);
        // A tap has no kind of its own: 100 tap becomes a press at 100 and a release at 101.
        if (verb == "tap") {
            // One more than the last frame would wrap round to 0 in 32 bits.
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
        // Both counts are bounded by 65535, so the casts to uint16_t below keep their value. Zero
        // is refused.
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

bool starts_settings(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && is_space(line[i])) ++i;
    line = line.substr(i);
    // The word must end there, so settingsfoo is not a settings line and is refused as an event. A
    // # or a quote right after it still counts, so that such a line gets the reasons meant for
    // settings.
    return line.substr(0, settings_word.size()) == settings_word &&
           (line.size() == settings_word.size() || is_space(line[settings_word.size()]) ||
            line[settings_word.size()] == '#' || line[settings_word.size()] == '"');
}

} // namespace

bool same_settings(const RunSettings& a, const RunSettings& b) {
    if (a.best != b.best) return false;
    // Without sound the card and the BLASTER value play no part, and format_settings does not
    // write them, so differences in them are ignored.
    if (a.nosound || b.nosound) return a.nosound == b.nosound;
    return a.card.port == b.card.port && a.card.irq == b.card.irq && a.card.dma == b.card.dma &&
           a.has_blaster == b.has_blaster && (!a.has_blaster || a.blaster == b.blaster);
}

namespace {

// <frame> rewind <to> | <frame> save | <frame> load, as a time travel line: `is_one` says whether
// the words are one, and the result why they are malformed ("" when they are not).
std::string parse_time_travel(const std::vector<std::string>& w, TimeTravelLine& line,
                              bool& is_one) {
    // Reads the second word unchecked: the caller must pass at least two.
    const std::string& verb = w[1];
    is_one = verb == "rewind" || verb == "save" || verb == "load";
    if (!is_one) return "";
    unsigned long frame = 0, to = 0;
    if (!parse_decimal(w[0], 1, max_frame, frame))
        return "frame " + quoted_word(w[0]) + " is not a number from 1 to " +
               std::to_string(max_frame);
    line.frame = static_cast<uint32_t>(frame);
    if (verb == "rewind") {
        // Zero is let through here so that time_travel_line can refuse it with a reason of its
        // own.
        if (w.size() != 3 || !parse_decimal(w[2], 0, max_frame, to))
            return "rewind takes the retrace to go back to";
        line.kind = TimeTravelLine::Kind::rewind;
        line.to = static_cast<uint32_t>(to);
        return "";
    }
    if (w.size() != 2) return verb + " takes nothing after it";
    line.kind = verb == "save" ? TimeTravelLine::Kind::save : TimeTravelLine::Kind::load;
    return "";
}

} // namespace

bool ScriptReader::line(std::string_view text, std::string& error) {
    // Counted before any check, blank lines and comments included, so the number in an error is
    // the one an editor shows.
    ++number_;
    if (number_ == 1 && text.substr(0, byte_order_mark.size()) == byte_order_mark)
        text.remove_prefix(byte_order_mark.size());
    const std::string where = name_ + ":" + std::to_string(number_) + ": ";
    if (text.size() > max_script_line) {
        error = where + "line longer than " + std::to_string(max_script_line) + " bytes";
        return false;
    }
    if (!starts_settings(text)) return event_line(text, where, error);
    std::vector<std::string> w;
    std::vector<bool> quoted;
    std::string reason;
    if (split_settings_words(text, w, quoted, reason)) {
        // Comments do not set seen_event_, so they may stand above the settings line. An event, a
        // time travel line or an earlier settings line before it is an error.
        if (seen_event_ || script_.has_settings)
            reason = "settings must be the first event line";
        else
            reason = parse_settings(w, quoted, script_.settings);
    }
    // Holds the reason of whichever step failed, the splitting or the parsing.
    if (!reason.empty()) {
        error = where + reason;
        return false;
    }
    script_.has_settings = true;
    seen_event_ = true;
    return true;
}

bool ScriptReader::event_line(std::string_view text, const std::string& where, std::string& error) {
    const std::vector<std::string> w = split_words(text);
    // The assisted mark is looked for only on lines without words, which come before the check for
    // the end line, so it is accepted anywhere in the script.
    if (w.empty()) {
        int speed = host::full_speed;
        if (parse_assisted_line(trimmed(text), speed)) {
            script_.assisted = true;
            // When several marks are present the slowest speed wins.
            script_.assisted_speed = std::min(script_.assisted_speed, speed);
        }
        return true;
    }
    if (script_.has_end) {
        error = where + "nothing but comments may follow the end line";
        return false;
    }
    // The end and time travel lines are tried before the ordinary events because parse_words knows
    // none of their verbs and would call them unknown.
    if (w.size() >= 2 && w[1] == end_word) return end_line(w, where, error);
    if (w.size() >= 2) {
        TimeTravelLine travel;
        bool is_one = false;
        std::string reason = parse_time_travel(w, travel, is_one);
        if (is_one) {
            // The words are sound at this point; whether the line may stand here depends on the
            // lines before it, which time_travel_line checks.
            if (reason.empty()) reason = time_travel_line(travel);
            if (!reason.empty()) error = where + reason;
            seen_event_ = seen_event_ || reason.empty();
            return reason.empty();
        }
    }
    std::vector<InputEvent>& events = script_.events;
    // Marks where this line's events begin. On success parse_words has added at least one, so
    // events[before] exists; on failure the list is cut back to this size.
    const size_t before = events.size();
    std::string reason = parse_words(w, events);
    // A frame equal to that of the line before is allowed, a lower one is not.
    if (reason.empty() && events[before].frame < lowest_frame_) reason = below_lowest_;
    if (!reason.empty()) {
        events.resize(before);
        error = where + reason;
        return false;
    }
    // Set from the press of a tap, not its release: after 100 tap another event at 100 is still
    // accepted, while latest_frame_ is 101.
    lowest_frame_ = events[before].frame;
    latest_frame_ = std::max(latest_frame_, events.back().frame);
    seen_event_ = true;
    return true;
}

// Checks a rewind, save or load against what comes before it, and sets what may come after it:
// frames from the retrace the run is then at.
std::string ScriptReader::time_travel_line(const TimeTravelLine& line) {
    const std::string at = " at frame " + std::to_string(line.frame);
    const std::string verb = line.kind == TimeTravelLine::Kind::rewind ? "rewind"
                             : line.kind == TimeTravelLine::Kind::save ? "save"
                                                                       : "load";
    if (line.frame < lowest_frame_) return below_lowest_;
    // A time travel line may not fall between a tap's press and its release. After 100 tap, a save
    // at 100 is refused and one at 101 is accepted.
    if (line.frame < latest_frame_)
        return verb + at + " comes before the release of a tap at frame " +
               std::to_string(latest_frame_);
    uint32_t now = line.frame; // the retrace the run is at once the line is done
    if (line.kind == TimeTravelLine::Kind::rewind) {
        if (line.to == 0) return "rewind 0: retraces count from 1, the earliest a rewind reaches";
        if (line.to >= line.frame)
            return "rewind " + std::to_string(line.to) + at +
                   ": a rewind goes back to a retrace before its own";
        now = line.to;
        below_lowest_ = "frames after the rewind to " + std::to_string(now) + " must come after it";
    } else if (line.kind == TimeTravelLine::Kind::save) {
        // A later save replaces the earlier one; there is a single saved frame.
        saved_frame_ = line.frame;
        below_lowest_ = "frames after the save" + at + " must come after it";
    } else {
        // Frames count from 1, so 0 can stand for nothing saved.
        if (saved_frame_ == 0) return "load" + at + ": nothing was saved before it";
        // A load can also go forward: after a save at 300 and a rewind from 400 to 200, a load at
        // 250 puts the run at 300 again.
        now = saved_frame_;
        below_lowest_ =
            "frames after the load of retrace " + std::to_string(now) + " must come after it";
    }
    if (script_.first_travel_line == 0) script_.first_travel_line = number_;
    TimeTravelLine kept = line;
    // The number of events read so far is the border finish needs to keep events on their own side
    // of this line.
    kept.before = script_.events.size();
    script_.travels.push_back(kept);
    // After 500 rewind 200 the next line may start at 201. The sum is made in 64 bits because a
    // save at 4294967295 would otherwise give 0 and let every frame through.
    lowest_frame_ = uint64_t{now} + 1;
    // The frames before this line no longer bind what follows: keeping 500 after a rewind to 200
    // would refuse a save at 250.
    latest_frame_ = 0;
    return "";
}

// <frame> end: the retrace at which the recorded run left, after its last event.
bool ScriptReader::end_line(const std::vector<std::string>& w, const std::string& where,
                            std::string& error) {
    // The end obeys the same lower limit as an event, so right after a rewind to 200 the earliest
    // end is at 201.
    unsigned long frame = 0;
    if (!parse_decimal(w[0], 1, max_frame, frame)) {
        error = where + "frame " + quoted_word(w[0]) + " is not a number from 1 to " +
                std::to_string(max_frame);
        return false;
    }
    if (w.size() != 2) {
        error = where + "end takes nothing after it";
        return false;
    }
    // A tap's release falls one retrace after its line: the run cannot have left before it.
    if (frame < lowest_frame_ || frame < latest_frame_) {
        error = where + "the end comes before the last event";
        return false;
    }
    script_.has_end = true;
    script_.end_frame = static_cast<uint32_t>(frame);
    seen_event_ = true;
    return true;
}

Script ScriptReader::finish() {
    // A tap's release may fall after later lines of its own frame: keep file order within a frame,
    // and every event on its side of the time travel lines.
    std::vector<InputEvent>& events = script_.events;
    const auto by_frame = [](const InputEvent& a, const InputEvent& b) {
        return a.frame < b.frame;
    };
    // One round for each time travel line and one more for the events after the last. For 100 tap
    // A, then 100 press B, the list holds A at 100, A up at 101, B at 100; sorting gives A, B, A
    // up. The sort must be stable to keep A before B.
    size_t start = 0;
    for (size_t i = 0; i <= script_.travels.size(); ++i) {
        const size_t end = i < script_.travels.size() ? script_.travels[i].before : events.size();
        std::stable_sort(events.begin() + static_cast<std::ptrdiff_t>(start),
                         events.begin() + static_cast<std::ptrdiff_t>(end), by_frame);
        start = end;
    }
    // Moves the script out, so the reader must not be used afterwards.
    return std::move(script_);
}

bool parse_script(std::string_view text, const std::string& name, Script& out, std::string& error) {
    ScriptReader reader(name);
    while (!text.empty()) {
        // A last line without a newline is read like the others, and a final newline adds no empty
        // line after it. The result is assigned only once the whole text has passed.
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!reader.line(line, error)) return false;
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    out = reader.finish();
    return true;
}

// Keeps the events alone: settings, time travel lines, end and assisted mark are checked but
// dropped.
bool parse_script(std::string_view text, const std::string& name, std::vector<InputEvent>& out,
                  std::string& error) {
    Script script;
    if (!parse_script(text, name, script, error)) return false;
    out = std::move(script.events);
    return true;
}

bool read_script_fd(int fd, const std::string& name, Script& out, std::string& error) {
    // Whole lines are handed on as they come; only the unfinished one is kept, up to the bound.
    ScriptReader reader(name);
    // Holds the start of a line that a chunk cut in two, until a later chunk brings its newline.
    std::string pending;
    std::vector<char> chunk(read_chunk);
    for (;;) {
        const ssize_t n = base::read_some(fd, chunk.data(), chunk.size());
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = name + ": cannot be read (" + std::strerror(errno) + ")";
            return false;
        }
        if (n == 0) {
            // The last line may lack its newline; without this it would be lost.
            if (!pending.empty() && !reader.line(pending, error)) return false;
            break;
        }
        std::string_view data(chunk.data(), static_cast<size_t>(n));
        while (!data.empty()) {
            const auto end = data.find('\n');
            bool ok = true;
            if (end == std::string_view::npos) {
                pending.append(data);
                data = {};
                // An overlong line is refused as soon as it is known to be one.
                if (pending.size() > max_script_line) ok = reader.line(pending, error);
            } else if (pending.empty()) {
                // The common case: a line that lies whole within the chunk is parsed in place,
                // without a copy.
                ok = reader.line(data.substr(0, end), error);
                data = data.substr(end + 1);
            } else {
                pending.append(data.substr(0, end));
                ok = reader.line(pending, error);
                pending.clear();
                data = data.substr(end + 1);
            }
            if (!ok) return false;
        }
    }
    out = reader.finish();
    return true;
}

bool read_script_file(const std::string& path, Script& out, std::string& error) {
    const int fd = base::open_to_read(path, base::Reading::stream);
    if (fd < 0) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    struct stat st {};
    // Opening a folder for reading can succeed, so it is refused here with a clear reason instead
    // of a read error. Pipes and devices pass on to the reading.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        error = path + ": is a folder, not a script";
        return false;
    }
    // read_script_fd leaves the descriptor open on success and on failure, so it is closed here
    // either way.
    const bool ok = read_script_fd(fd, path, out, error);
    close(fd);
    return ok;
}

bool read_script_file(const std::string& path, std::vector<InputEvent>& out, std::string& error) {
    Script script;
    if (!read_script_file(path, script, error)) return false;
    out = std::move(script.events);
    return true;
}

std::string format_time_travel(const TimeTravelLine& line) {
    const std::string frame = std::to_string(line.frame);
    switch (line.kind) {
    case TimeTravelLine::Kind::rewind: return frame + " rewind " + std::to_string(line.to);
    case TimeTravelLine::Kind::save: return frame + " save";
    case TimeTravelLine::Kind::load: return frame + " load";
    }
    return frame;
}

// Built by appending: GCC 12 at -O3 takes the inlined copies of a chain of operator+ for
// overlapping ones (-Wrestrict).
std::string format_settings(const RunSettings& s) {
    std::string line(settings_word);
    if (s.nosound) {
        line.append(" nosound");
    } else {
        line.append(" card ").append(quote(pc::card_text(s.card))).append(" blaster ");
        // The cut is made before quoting, so the bound counts the value's own bytes and never
        // splits an escape. Quoting can make one byte into four.
        line.append(s.has_blaster ? quote(s.blaster.substr(0, max_recorded_blaster)) : "none");
    }
    // A recording made with the usual start says nothing of it, as recordings always have.
    if (s.best != default_starting_best)
        line.append(" ").append(best_word).append(" ").append(std::to_string(s.best));
    return line;
}

std::string format_event(const InputEvent& e) {
    std::string line = std::to_string(e.frame) + " ";
    std::string key;
    if (e.kind == InputEvent::Kind::press || e.kind == InputEvent::Kind::release) {
        if (const char* name = pc::key_name(e.key)) {
            // A key without a name is written as the raw prefix and its code in hex, with at least
            // two digits: code 5 gives 05.
            key = name;
        } else {
            char raw[8];
            std::snprintf(raw, sizeof raw, "%02x", e.key);
            key = std::string(pc::raw_key_prefix) + raw;
        }
    }
    // There is no tap here: one that was read is two events by now and is written as a press line
    // and a release line.
    switch (e.kind) {
    case InputEvent::Kind::press: return line + "press " + key;
    case InputEvent::Kind::release: return line + "release " + key;
    case InputEvent::Kind::stick:
        return line + "stick " + std::to_string(e.x) + " " + std::to_string(e.y);
    case InputEvent::Kind::button: return line + (e.down ? "button down" : "button up");
    case InputEvent::Kind::stick_off: return line + "stick off";
    }
    return line;
}

std::string assisted_line(int speed) {
    std::string line(assisted_mark);
    // Full speed is left unsaid, and parse_assisted_line reads the bare mark back as full speed.
    if (speed < host::full_speed) line += std::string(assisted_speed_word) + std::to_string(speed);
    return line;
}

bool parse_assisted_line(std::string_view line, int& speed) {
    if (line.substr(0, assisted_mark.size()) != assisted_mark) return false;
    const std::string_view rest = line.substr(assisted_mark.size());
    if (rest.empty()) {
        speed = host::full_speed;
        return true;
    }
    // Only the speeds of the list below full speed are accepted, compared as exact text, so a
    // number with a leading zero does not match. On false the speed is left untouched and
    // event_line treats the line as a plain comment.
    for (const int slower : host::speeds) {
        if (slower < host::full_speed &&
            rest == std::string(assisted_speed_word) + std::to_string(slower)) {
            speed = slower;
            return true;
        }
    }
    return false;
}

} // namespace session
