/*
 * Turns the text of a sound source into a Score: global settings plus a list of timed events whose
 * positions are counted in samples. The text is first cut into words; single-line directives are
 * stored at once, while blocks become instruments, voices and tones held in the parser. Once the
 * whole text has been read, the settings are checked against one another and the tones, then the
 * voices, are expanded into events, so a length or tempo may stand below the notes it governs. A
 * mistake ends the parse by throwing a SourceError that carries a line number.
 */
#include "parse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <optional>

namespace soundgen {
namespace {

// Half the sample rate. check_pitch refuses a pitched wave at or above it, since samples at this
// rate cannot represent such a tone.
constexpr double kNyquist = kRate / 2.0;

// One source line with its number, counted from 1. split_lines drops lines without words, so
// words[0] can be read without a check.
struct Line {
    int no = 0;
    std::vector<std::string> words;
};

// Blank and comment-only lines are counted but not returned, so the numbers in error messages
// match the source. line_count receives the total, at least 1, and becomes the place to report
// something the source lacks.
std::vector<Line> split_lines(std::string_view text, int& line_count) {
    std::vector<Line> lines;
    int no = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view raw = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++no;
        // A comment starts with a '#' that begins a word, so F#5 is a note.
        for (size_t k = 0; k < raw.size(); ++k)
            if (raw[k] == '#' && (k == 0 || std::isspace(static_cast<unsigned char>(raw[k - 1])))) {
                raw = raw.substr(0, k);
                break;
            }
        Line line{no, {}};
        size_t i = 0;
        while (i < raw.size()) {
            while (i < raw.size() && std::isspace(static_cast<unsigned char>(raw[i]))) ++i;
            size_t j = i;
            while (j < raw.size() && !std::isspace(static_cast<unsigned char>(raw[j]))) ++j;
            if (j > i) line.words.emplace_back(raw.substr(i, j - i));
            i = j;
        }
        if (!line.words.empty()) lines.push_back(std::move(line));
        if (eol == text.size()) break;
    }
    // A final newline ends the last line rather than starting another.
    line_count = std::max(1, text.empty() || text.back() != '\n' ? no : no - 1);
    return lines;
}

// Never returns, so callers may use a value straight after the check that guards it, for instance
// dereference an optional.
[[noreturn]] void fail(int line, const std::string& message) {
    throw SourceError(line, message);
}

// %g drops trailing zeros, so a limit reads 0.02 in a message and not 0.020000.
std::string show(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string quoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q += '\'';
    q += s;
    q += '\'';
    return q;
}

// An exact length of time in whole notes, so that bar lines can be checked exactly.
struct Fraction {
    int64_t num = 0;
    int64_t den = 1;

    // Divides out the common factor, and zero becomes 0/1. Keeping sums in lowest terms holds the
    // integers small over a long voice and makes the memberwise equality below correct.
    static Fraction of(int64_t n, int64_t d) {
        const int64_t g = std::gcd(n, d);
        return {n / g, d / g};
    }
    // Exact integer arithmetic: 1/8 + 1/4 gives 12/32, which of() reduces to 3/8.
    Fraction operator+(Fraction o) const { return of(num * o.den + o.num * den, den * o.den); }
    // Compares num and den as they stand, so both sides must be in lowest terms; an unreduced 2/4
    // would differ from 1/2.
    bool operator==(const Fraction&) const = default;
    // Cross-multiplication keeps the order only while both denominators are positive, as they are
    // for durations read from the source and their sums.
    bool operator<(Fraction o) const { return num * o.den < o.num * den; }
    double value() const { return static_cast<double>(num) / static_cast<double>(den); }
    // What is left over after whole multiples of `unit`.
    Fraction remainder(Fraction unit) const {
        // Integer division counts the whole units that fit. For 5/4 in bars of 3/4 it gives 20 /
        // 12 = 1, and 5/4 - 3/4 leaves 1/2. The unit must not be zero.
        const int64_t whole = (num * unit.den) / (den * unit.num);
        return *this + Fraction{-unit.num * whole, unit.den};
    }
    std::string str() const {
        return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
    }
};

// Accepts the word only if the number uses up the whole of it, so "3x" is refused. from_chars also
// reads "inf" and "nan", hence the finiteness test, which lets the range checks in number() work
// with plain comparisons.
std::optional<double> to_number(std::string_view s) {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Like to_number, wants the whole word; a value too large for 64 bits, an empty word or "1.5"
// gives nullopt.
std::optional<int64_t> to_integer(std::string_view s) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Counts the words after the keyword. Callers run it before reading arguments by index; `usage`
// completes the sentence "'key' takes ...".
void arity(const Line& l, size_t min_args, size_t max_args, std::string_view usage) {
    const size_t n = l.words.size() - 1;
    if (n < min_args || n > max_args)
        fail(l.no, quoted(l.words[0]) + " takes " + std::string(usage));
}

// Reads word i as a number, with both limits included. `what` opens the error message, so it is
// worded as the start of a sentence.
double number(const Line& l, size_t i, std::string_view what, double lo, double hi) {
    const auto v = to_number(l.words.at(i));
    if (!v) fail(l.no, std::string(what) + " must be a number, not " + quoted(l.words[i]));
    if (*v < lo || *v > hi)
        fail(l.no, std::string(what) + " must lie between " + show(lo) + " and " + show(hi) +
                       ", not " + l.words[i]);
    return *v;
}

// The cast to int below loses nothing as long as the caller's limits fit an int, because the range
// is checked first.
int integer(const Line& l, size_t i, std::string_view what, int64_t lo, int64_t hi) {
    const auto v = to_integer(l.words.at(i));
    if (!v) fail(l.no, std::string(what) + " must be a whole number, not " + quoted(l.words[i]));
    if (*v < lo || *v > hi)
        fail(l.no, std::string(what) + " must lie between " + std::to_string(lo) + " and " +
                       std::to_string(hi) + ", not " + l.words[i]);
    return static_cast<int>(*v);
}

bool is_identifier(std::string_view s) {
    // The casts to unsigned char matter: the character tests are undefined for negative values,
    // which plain char can hold for bytes outside ASCII.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// "1/8", "3/16", "1/4." (dotted), "1" (a whole note), "2" (two).
std::optional<Fraction> to_duration(std::string_view s) {
    bool dotted = false;
    if (!s.empty() && s.back() == '.') {
        dotted = true;
        s.remove_suffix(1);
    }
    const size_t slash = s.find('/');
    const auto n = to_integer(s.substr(0, slash));
    const auto d = slash == std::string_view::npos ? std::optional<int64_t>(1)
                                                   : to_integer(s.substr(slash + 1));
    // The limits apply to the numbers as written, before reduction, and keep later fraction
    // arithmetic on modest integers. A missing part, as in "1/" or an empty word, arrives here as
    // an empty optional.
    if (!n || !d || *n <= 0 || *d <= 0 || *n > 64 || *d > 1024) return std::nullopt;
    Fraction f = Fraction::of(*n, *d);
    // A dot adds half the length again: "1/4." becomes 3/8.
    if (dotted) f = Fraction::of(f.num * 3, f.den * 2);
    return f;
}

// MIDI numbering: C4 = 60, A4 = 69.
std::optional<int> midi_note(std::string_view s) {
    static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (s.size() < 2 || s.size() > 3 || s[0] < 'A' || s[0] > 'G') return std::nullopt;
    // Semitones above the C of the same octave; the table starts at A because the letters do.
    int pitch = kSteps[s[0] - 'A'];
    size_t i = 1;
    // Moves past the accidental only when there is one, so that i then stands on the octave digit.
    if (s[i] == '#' || s[i] == 'b') pitch += s[i++] == '#' ? 1 : -1;
    // The length test comes first so that "C#", which has no octave, is refused before s[i] is
    // read past its end.
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '8') return std::nullopt;
    // Octave 0 starts at 12, hence the + 1. Bb3 is 12 * 4 + 10 = 58, and B#4 comes out as 72, the
    // same as C5.
    return 12 * (s[i] - '0' + 1) + pitch;
}

double midi_frequency(double midi) {
    return 440.0 * std::exp2((midi - 69) / 12);
}

// Handles the settings that instruments and tones share. It returns false for an unknown key,
// leaving the caller to try its own settings before reporting an error; a known key with bad
// arguments throws here.
bool timbre_setting(const Line& l, Timbre& t) {
    const std::string& key = l.words[0];
    if (key == "wave") {
        arity(l, 1, 1, "one of: pulse square triangle saw sine noise");
        static const std::map<std::string, Wave> kWaves = {
            {"pulse", Wave::Pulse}, {"square", Wave::Pulse}, {"triangle", Wave::Triangle},
            {"saw", Wave::Saw},     {"sine", Wave::Sine},    {"noise", Wave::Noise}};
        const auto it = kWaves.find(l.words[1]);
        if (it == kWaves.end()) fail(l.no, "unknown wave " + quoted(l.words[1]));
        t.wave = it->second;
        // "square" is a pulse of width 0.5, so it replaces an earlier duty, while a duty line
        // further down still overrides it. "pulse" leaves the duty alone.
        if (l.words[1] == "square") t.duty = Path{{0.5}, Curve::Linear};
    } else if (key == "duty") {
        arity(l, 1, 16, "1 to 16 pulse widths, 0.02..0.98, passed through evenly");
        // Starts from an empty list so that the widths replace those of a default or an inherited
        // timbre instead of adding to them.
        t.duty = Path{{}, Curve::Linear};
        for (size_t i = 1; i < l.words.size(); ++i)
            t.duty.points.push_back(number(l, i, "a pulse width", 0.02, 0.98));
    } else if (key == "drive") {
        arity(l, 1, 1, "one factor, 1 (clean) to 20 (nearly square)");
        t.drive = number(l, 1, "the drive", 1, 20);
    } else if (key == "env") {
        arity(l, 4, 4, "ATTACK DECAY SUSTAIN RELEASE (seconds, seconds, level 0..1, seconds)");
        t.env.attack = number(l, 1, "the attack", 0, 10);
        t.env.decay = number(l, 2, "the decay", 0, 10);
        t.env.sustain = number(l, 3, "the sustain level", 0, 1);
        t.env.release = number(l, 4, "the release", 0, 10);
    } else if (key == "vibrato") {
        arity(l, 2, 3, "RATE DEPTH [DELAY] (Hz, semitones, seconds)");
        t.vibrato_rate = number(l, 1, "the vibrato rate", 0.1, 50);
        t.vibrato_depth = number(l, 2, "the vibrato depth", 0, 12);
        // Leaving the delay out sets it to 0, even when the tone inherited one from its
        // instrument.
        t.vibrato_delay = l.words.size() > 3 ? number(l, 3, "the vibrato delay", 0, 10) : 0;
    } else if (key == "bend") {
        arity(l, 2, 2, "SEMITONES SECONDS: where the pitch starts and how soon it arrives");
        t.bend = number(l, 1, "the bend", -48, 48);
        t.bend_time = number(l, 2, "the bend time", 0.001, 10);
    } else if (key == "gain") {
        arity(l, 1, 1, "one level");
        t.gain = number(l, 1, "the gain", 0, 8);
    } else {
        return false;
    }
    return true;
}

// A named timbre plus the gate that voices apply. A tone that starts from an instrument copies the
// timbre and ignores the gate.
struct Instrument {
    Timbre timbre;
    double gate = 1; // share of each note's length that is held before the release
};

// A word of a voice's body. It keeps its own line number because the body's lines are joined into
// one stream.
struct Token {
    int line;
    std::string text;
};

// A voice as written. Its tokens stay uninterpreted until the whole source is read, so it may name
// an instrument defined further down. An echo_gain of 0 means no echo.
struct VoiceDef {
    int line = 0;
    std::string instrument;
    double gain = 1;
    int transpose = 0;
    Fraction echo_delay{0, 1};
    double echo_gain = 0;
    std::vector<Token> tokens;
};

// A tone as written, with times in seconds. Repeat k starts k * every later, is shifted by k *
// step semitones and scaled by fade to the power k.
struct ToneDef {
    int line = 0;
    Timbre timbre;
    double at = 0;
    std::optional<double> dur; // seconds; empty with `dur all`
    bool dur_all = false;
    Path freq;
    int freq_line = 0;
    int repeats = 1;
    double every = 0, step = 0, fade = 1;
};

// A voice's notes, with repeats unrolled.
struct Item {
    // Notes and rests take up time; a Bar only checks the position, and a Switch carries the name
    // of the instrument for the notes after it.
    enum Kind { Note, Rest, Bar, Switch } kind;
    int line;
    int from = 0, to = 0; // MIDI notes; to != from slides
    Fraction dur{0, 1};
    std::string instrument;
};

// Expands tokens into items, calling itself for each '['. The index i is shared by all levels, so
// a nested call leaves it just past its closing token. open_line is the line of the '[' being
// read, or 0 at the top level, which works as a marker because lines count from 1. With nesting, [
// C5 1/8 [ D5 1/8 ]x2 ]x3 yields 3 * (1 + 2) = 9 notes.
void unroll(const std::vector<Token>& toks, size_t& i, std::vector<Item>& out, int open_line) {
    while (i < toks.size()) {
        const Token& t = toks[i++];
        if (t.text == "[") {
            std::vector<Item> body;
            unroll(toks, i, body, t.line);
            // The nested call returns only at a valid ']xN' and throws otherwise, so this token is
            // the closing one and its count can be parsed again without a check.
            const Token& close = toks[i - 1];
            const int times = static_cast<int>(*to_integer(close.text.substr(2)));
            for (int k = 0; k < times; ++k) out.insert(out.end(), body.begin(), body.end());
        } else if (t.text[0] == ']') {
            // A nested call stops here without consuming more; the level above reads the count and
            // does the copying.
            if (open_line == 0) fail(t.line, quoted(t.text) + " has no '[' to close");
            const auto times = t.text.size() > 2 && t.text[1] == 'x'
                                   ? to_integer(std::string_view(t.text).substr(2))
                                   : std::nullopt;
            if (!times || *times < 1 || *times > 64)
                fail(t.line, "close a repeat with ']xN', N from 1 to 64, not " + quoted(t.text));
            return;
        } else if (t.text == "|") {
            out.push_back({Item::Bar, t.line, 0, 0, {}, {}});
        } else if (t.text[0] == '@') {
            out.push_back({Item::Switch, t.line, 0, 0, {}, t.text.substr(1)});
        } else {
            // What is left is a note or a rest, which takes two tokens. The duration may stand on
            // the next line, since line ends mean nothing here.
            if (i >= toks.size() || !to_duration(toks[i].text))
                fail(t.line, quoted(t.text) + " needs a duration after it, such as 1/8");
            const Fraction dur = *to_duration(toks[i++].text);
            if (t.text == "r") {
                out.push_back({Item::Rest, t.line, 0, 0, dur, {}});
                continue;
            }
            const size_t arrow = t.text.find('>');
            const std::string_view text(t.text);
            const auto from = midi_note(text.substr(0, arrow));
            // Without a '>' both ends are the same note, which later gives a steady pitch instead
            // of a slide.
            const auto to =
                arrow == std::string_view::npos ? from : midi_note(text.substr(arrow + 1));
            if (!from || !to)
                fail(t.line, quoted(t.text) + " is not a note: write C5, F#4, Bb3, C5>G4 or r");
            out.push_back({Item::Note, t.line, *from, *to, dur, {}});
        }
    }
    // Running out of tokens is the normal end at the top level but an error inside a repeat,
    // reported where the repeat was opened.
    if (open_line != 0) fail(open_line, "'[' is never closed with ']xN'");
}

Fraction duration_of(const std::vector<Item>& items) {
    Fraction total{0, 1};
    for (const Item& it : items)
        if (it.kind == Item::Note || it.kind == Item::Rest) total = total + it.dur;
    return total;
}

// Holds the state of a single parse. run() hands its score away at the end, so a parser serves for
// one text.
class Parser {
  public:
    Score run(std::string_view text) {
        const std::vector<Line> lines = split_lines(text, score_.last_line);
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            const std::string& key = l.words[0];
            if (key == "instrument" || key == "voice" || key == "tone") {
                // The block reaches to the next line that starts with "end". Blocks do not nest,
                // and their contents are not looked at until the closing line is found.
                size_t end = i + 1;
                while (end < lines.size() && lines[end].words[0] != "end") ++end;
                if (end == lines.size())
                    fail(l.no, quoted(key) + " block is never closed with 'end'");
                if (lines[end].words.size() != 1)
                    fail(lines[end].no, "'end' stands alone on its line");
                const std::vector<Line> body(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                             lines.begin() + static_cast<std::ptrdiff_t>(end));
                if (key == "instrument")
                    instrument(l, body);
                else if (key == "voice")
                    voice(l, body);
                else
                    tone(l, body);
                // Continues at the 'end' line, which the loop's increment then steps over.
                i = end;
            } else {
                directive(l);
            }
        }
        finish();
        // score_ is a member, so it would be copied without the explicit move.
        return std::move(score_);
    }

  private:
    void directive(const Line& l) {
        const std::string& key = l.words[0];
        if (key == "length") {
            arity(l, 1, 1, "the number of bytes stored");
            // 0 stands for "not given", which the lower limit of 1 keeps free; finish() relies on
            // the same marker.
            if (score_.length) fail(l.no, "'length' is given twice");
            score_.length = integer(l, 1, "the length", 1, 65535);
        } else if (key == "loop") {
            arity(l, 0, 0, "nothing");
            score_.loop = true;
        } else if (key == "window") {
            arity(l, 2, 2, "START LENGTH: the bytes of the stored block that are played");
            score_.window_start = integer(l, 1, "the window start", 0, 65535);
            // At least 1, so that a window_length of 0 can mean "no window". Whether the window
            // fits is checked in finish(), as the length may come later.
            score_.window_length = integer(l, 2, "the window length", 1, 65535);
            window_line_ = l.no;
        } else if (key == "peak") {
            arity(l, 1, 1, "the steps from 128 of the loudest byte, 1..120");
            level_given(l);
            score_.peak = integer(l, 1, "the peak", 1, kMostSteps);
        } else if (key == "loudness") {
            arity(l, 1, 1, "the A-weighted loudness in dB against a full-scale square, -40..-1");
            level_given(l);
            score_.loudness_db = number(l, 1, "the loudness", -40, -1);
            score_.loudness_line = l.no;
        } else if (key == "limit") {
            arity(l, 1, 1,
                  "the decibels of boost, 0..12, before the loudest peaks are rounded off");
            score_.limit_db = number(l, 1, "the limit", 0, 12);
        } else if (key == "tempo") {
            arity(l, 1, 1,
                  "quarter notes per minute, or 'fit' to stretch the tune over the length");
            if (tempo_line_) fail(l.no, "'tempo' is given twice");
            tempo_line_ = l.no;
            // With 'fit', bpm_ stays unset and voice_events works out the speed from the length of
            // the tune.
            fit_ = l.words[1] == "fit";
            if (!fit_) bpm_ = number(l, 1, "the tempo", 20, 1000);
        } else if (key == "meter") {
            arity(l, 1, 1, "the length of a bar, such as 4/4 or 3/4");
            const auto m = to_duration(l.words[1]);
            // to_duration accepts a dotted length, which makes no sense as a meter. 4/4 is stored
            // reduced, as 1/1. Bar lines are checked after the whole source is read, so one meter,
            // the last given, applies throughout.
            if (!m || l.words[1].back() == '.') fail(l.no, quoted(l.words[1]) + " is not a meter");
            bar_ = *m;
        } else if (key == "end") {
            fail(l.no, "'end' without a block to close");
        } else {
            fail(l.no, "unknown directive " + quoted(key));
        }
    }

    // A sample is scaled either to a peak or to a loudness.
    void level_given(const Line& l) {
        if (level_line_) {
            std::string what = "the level is already set by line ";
            what += std::to_string(level_line_);
            what += ": give either 'peak' or 'loudness', once";
            fail(l.no, what);
        }
        level_line_ = l.no;
    }

    void instrument(const Line& head, const std::vector<Line>& body) {
        arity(head, 1, 1, "a name");
        const std::string& name = head.words[1];
        if (!is_identifier(name)) fail(head.no, quoted(name) + " is not a usable name");
        if (instruments_.count(name))
            fail(head.no, "instrument " + quoted(name) + " is defined twice");
        Instrument inst;
        for (const Line& l : body) {
            if (timbre_setting(l, inst.timbre)) continue;
            if (l.words[0] == "gate") {
                arity(l, 1, 1, "the share of each note held, 0.05..1");
                inst.gate = number(l, 1, "the gate", 0.05, 1);
                continue;
            }
            fail(l.no, quoted(l.words[0]) + " is not an instrument setting");
        }
        // Stored only once the whole block is valid. From here on, tones below can start from it.
        instruments_[name] = inst;
    }

    void voice(const Line& head, const std::vector<Line>& body) {
        if (head.words.size() < 2) fail(head.no, "'voice' needs the name of its instrument");
        VoiceDef v;
        v.line = head.no;
        v.instrument = head.words[1];
        for (size_t i = 2; i < head.words.size(); ++i) {
            const std::string& opt = head.words[i];
            // Checks that n more words follow the option before they are read. Each value is then
            // taken with ++i, so the loop resumes at the next option.
            auto need = [&](size_t n) {
                if (i + n >= head.words.size())
                    fail(head.no, quoted(opt) + " is missing its value");
            };
            if (opt == "gain") {
                need(1);
                // A negative gain turns the wave upside down; the echo level below may be negative
                // too.
                v.gain = number(head, ++i, "the voice gain", -8, 8);
            } else if (opt == "transpose") {
                need(1);
                v.transpose = integer(head, ++i, "the transposition", -48, 48);
            } else if (opt == "echo") {
                need(2);
                const auto d = to_duration(head.words[++i]);
                if (!d) fail(head.no, "the echo delay must be a duration such as 1/16");
                v.echo_delay = *d;
                v.echo_gain = number(head, ++i, "the echo level", -1, 1);
            } else {
                fail(head.no, quoted(opt) + " is not a voice option: gain, transpose or echo");
            }
        }
        // Joins the body into one stream, so that repeats and bars can run over several lines.
        for (const Line& l : body)
            for (const std::string& w : l.words) v.tokens.push_back({l.no, w});
        voices_.push_back(std::move(v));
    }

    void tone(const Line& head, const std::vector<Line>& body) {
        arity(head, 0, 1, "an optional instrument to start from");
        ToneDef t;
        t.line = head.no;
        // Copies the timbre, so the settings below change this tone and not the instrument. The
        // lookup happens now, which means the instrument must be defined above the tone, unlike
        // for a voice.
        if (head.words.size() == 2) t.timbre = find_instrument(head.no, head.words[1]).timbre;
        for (const Line& l : body) {
            if (timbre_setting(l, t.timbre)) continue;
            const std::string& key = l.words[0];
            if (key == "at") {
                arity(l, 1, 1, "the start in seconds");
                t.at = number(l, 1, "the start", -60, 60);
            } else if (key == "dur") {
                arity(l, 1, 1, "seconds held, or 'all' for the whole sample");
                // Assigned on each 'dur' line, so the last one decides: tone_events looks at
                // dur_all before dur.
                t.dur_all = l.words[1] == "all";
                if (!t.dur_all) t.dur = number(l, 1, "the duration", 0.0001, 60);
            } else if (key == "freq") {
                arity(l, 1, 17,
                      "1 to 16 frequencies in Hz, passed through evenly, then lin, exp "
                      "or smooth");
                t.freq = Path{{}, Curve::Exp};
                t.freq_line = l.no;
                size_t n = l.words.size();
                const std::string& last = l.words.back();
                if (last == "lin" || last == "exp" || last == "smooth") {
                    t.freq.curve = last == "lin"   ? Curve::Linear
                                   : last == "exp" ? Curve::Exp
                                                   : Curve::Smooth;
                    // Leaves the curve word out of the count. "freq lin" thus ends up with n = 1
                    // and is refused for having no frequency.
                    --n;
                }
                if (n < 2) fail(l.no, "'freq' needs at least one frequency");
                for (size_t i = 1; i < n; ++i)
                    t.freq.points.push_back(number(l, i, "a frequency", 1, 20000));
            } else if (key == "repeat") {
                repeat(l, t);
            } else {
                fail(l.no, quoted(key) + " is not a tone setting");
            }
        }
        if (t.freq.points.empty()) fail(head.no, "the tone has no 'freq'");
        if (!t.dur && !t.dur_all) fail(head.no, "the tone has no 'dur'");
        tones_.push_back(std::move(t));
    }

    static void repeat(const Line& l, ToneDef& t) {
        // repeat N every SECONDS [step SEMITONES] [fade FACTOR]
        if (l.words.size() < 4 || l.words[2] != "every")
            fail(l.no, "'repeat' takes N every SECONDS [step SEMITONES] [fade FACTOR]");
        t.repeats = integer(l, 1, "the repeat count", 1, 1000);
        t.every = number(l, 3, "the repeat spacing", 0.0001, 60);
        // Options come as name and value pairs in either order, hence the step of 2.
        for (size_t i = 4; i < l.words.size(); i += 2) {
            if (i + 1 >= l.words.size()) fail(l.no, quoted(l.words[i]) + " is missing its value");
            if (l.words[i] == "step")
                t.step = number(l, i + 1, "the step", -48, 48);
            else if (l.words[i] == "fade")
                t.fade = number(l, i + 1, "the fade", 0, 4);
            else
                fail(l.no, quoted(l.words[i]) + " is not a repeat option: step or fade");
        }
    }

    // Returns a reference into the map, which stays valid while other instruments are added.
    // `line` is where the name was used, for the error.
    const Instrument& find_instrument(int line, const std::string& name) const {
        const auto it = instruments_.find(name);
        if (it == instruments_.end()) fail(line, "no instrument called " + quoted(name));
        return it->second;
    }

    // Runs the checks that need the whole source, then builds the events. The length must be known
    // first, because 'dur all' and 'tempo fit' are computed from it.
    void finish() {
        if (score_.length == 0) fail(score_.last_line, "the source never gives its 'length'");
        if (score_.window_length && score_.window_start + score_.window_length > score_.length)
            fail(window_line_, "the window runs past the end of the stored block");
        if (score_.loop && score_.window_length)
            fail(window_line_, "a looping sample plays all of its bytes; it cannot have a window");
        if (voices_.empty() && tones_.empty())
            fail(score_.last_line, "nothing sounds: add a voice or a tone");
        for (const ToneDef& t : tones_) tone_events(t);
        if (!voices_.empty()) voice_events();
    }

    // Noise is let through at higher frequencies because it has no pitch of its own to keep below
    // the limit.
    void check_pitch(int line, double hz, const Timbre& timbre) const {
        if (timbre.wave != Wave::Noise && hz >= kNyquist)
            fail(line, "a pitch of " + show(std::round(hz)) + " Hz is too high: 8000 samples/s " +
                           "hold pitches below 4000 Hz");
    }

    void tone_events(const ToneDef& t) {
        // One unbroken tone over the whole loop. Its last sample meets its first again on each
        // pass, so a difference in pitch or pulse width, an envelope or a bend would be heard at
        // the seam.
        const bool fills = score_.loop && t.dur_all && t.at == 0 && t.repeats == 1;
        if (fills) {
            const Envelope& env = t.timbre.env;
            if (t.freq.points.front() != t.freq.points.back() ||
                t.timbre.duty.points.front() != t.timbre.duty.points.back())
                fail(t.freq_line, "a tone that fills a looping sample must end on the pitch and "
                                  "pulse width it starts with");
            if (env.attack > 0 || env.decay > 0 || env.release > 0 || t.timbre.bend != 0)
                fail(t.line, "a tone that fills a looping sample cannot have an envelope or bend");
        }
        for (int k = 0; k < t.repeats; ++k) {
            Event e;
            e.line = t.line;
            // The start can be negative, since 'at' goes down to -60. With at 0.5 and every 0.25,
            // repeat 2 starts at second 1.
            e.start = std::llround((t.at + k * t.every) * kRate);
            // A very short duration still holds one sample. The dereference relies on tone()
            // having refused a tone with neither form of 'dur'.
            e.held = t.dur_all ? score_.length : std::max<int64_t>(1, std::llround(*t.dur * kRate));
            e.freq = t.freq;
            for (double& f : e.freq.points) {
                // Shifts the whole path by k * step semitones and checks the result, so a rising
                // series can fail at a later repeat: 1000 Hz with step 12 reaches 4000 Hz at k =
                // 2.
                f *= std::exp2(k * t.step / 12);
                check_pitch(t.freq_line, f, t.timbre);
            }
            e.timbre = t.timbre;
            // The first repeat keeps its full level even with fade 0, as pow(0, 0) is 1. With fade
            // 0.5, repeat 2 has gain 0.25.
            e.gain = std::pow(t.fade, k);
            e.fills_loop = fills;
            score_.events.push_back(std::move(e));
        }
    }

    // Works in two passes: the voices are unrolled and measured first, because 'tempo fit' needs
    // the longest one before a single note can be placed.
    void voice_events() {
        if (tempo_line_ == 0) fail(voices_.front().line, "a tune needs a 'tempo'");
        if (score_.loop && !fit_)
            fail(tempo_line_, "a looping tune needs 'tempo fit' so that its bars span the loop");
        std::vector<std::vector<Item>> parts;
        Fraction longest{0, 1};
        for (const VoiceDef& v : voices_) {
            // Called for its error alone, so that an unknown instrument is reported before the
            // voice's notes are read.
            find_instrument(v.line, v.instrument);
            size_t i = 0;
            parts.emplace_back();
            unroll(v.tokens, i, parts.back(), 0);
            const Fraction d = duration_of(parts.back());
            // Also guarantees that `longest` is above zero before it is used as a divisor.
            if (d.num == 0) fail(v.line, "the voice has no notes");
            if (longest < d) longest = d;
        }
        if (score_.loop)
            for (size_t k = 0; k < voices_.size(); ++k)
                if (!(duration_of(parts[k]) == longest))
                    fail(voices_[k].line, "the voice lasts " + duration_of(parts[k]).str() +
                                              " but the longest lasts " + longest.str() +
                                              "; a looping tune's voices must be equally long");
        // Samples per whole note. With 'fit', a length of 16000 and a tune of 2 whole notes give
        // 8000; at tempo 120 a whole note lasts 4 * 60 / 120 = 2 seconds.
        const double per_whole = fit_ ? score_.length / longest.value() : 4 * 60 / bpm_ * kRate;
        for (size_t k = 0; k < voices_.size(); ++k) notes(voices_[k], parts[k], per_whole);
    }

    // Walks one voice with an exact position in whole notes and converts to samples only when an
    // event is made.
    void notes(const VoiceDef& v, const std::vector<Item>& items, double per_whole) {
        const Instrument* inst = &find_instrument(v.line, v.instrument);
        Fraction pos{0, 1};
        auto sample_at = [&](Fraction f) { return std::llround(f.value() * per_whole); };
        // Rounded once, so the echoes of a voice all trail their notes by the same number of
        // samples.
        const int64_t echo_shift = sample_at(v.echo_delay);
        for (const Item& it : items) {
            switch (it.kind) {
            case Item::Bar: {
                // A bar line is a check and takes no time: the position must be a whole number of
                // bars from the start of the voice.
                const Fraction off = pos.remainder(bar_);
                if (off.num != 0)
                    fail(it.line, "bar line falls " + off.str() + " into a bar of " + bar_.str());
                break;
            }
            // Holds until the next switch or the end of the voice, including later passes of a
            // repeat, and brings the new gate along with the timbre.
            case Item::Switch: inst = &find_instrument(it.line, it.instrument); break;
            case Item::Rest: pos = pos + it.dur; break;
            case Item::Note: {
                const int64_t start = sample_at(pos);
                pos = pos + it.dur;
                // Both ends are rounded from exact positions, so errors do not pile up and notes
                // meet without gaps. With 1000 samples to the whole, three notes of 1/3 start at
                // 0, 333 and 667 and span 333, 334 and 333.
                const int64_t span = sample_at(pos) - start;
                Event e;
                e.line = it.line;
                e.start = start;
                // The gate shortens the held part only; the next note still starts at its written
                // place. A span of 4000 with gate 0.5 is held for 2000 samples.
                e.held = std::max<int64_t>(1, std::llround(static_cast<double>(span) * inst->gate));
                const double f0 = midi_frequency(it.from + v.transpose);
                const double f1 = midi_frequency(it.to + v.transpose);
                // For a slide, checking the higher end covers the lower one too.
                check_pitch(it.line, std::max(f0, f1), inst->timbre);
                e.freq = it.from == it.to ? Path{{f0}, Curve::Exp} : Path{{f0, f1}, Curve::Exp};
                e.timbre = inst->timbre;
                e.gain = v.gain;
                if (v.echo_gain != 0) {
                    // Copied before the note is moved into the score below. Its gain multiplies
                    // the voice's: 0.8 with an echo level of 0.5 gives 0.4.
                    Event echo = e;
                    echo.start += echo_shift;
                    echo.gain *= v.echo_gain;
                    score_.events.push_back(std::move(echo));
                }
                score_.events.push_back(std::move(e));
                break;
            }
            }
        }
    }

    Score score_;
    std::map<std::string, Instrument> instruments_;
    std::vector<VoiceDef> voices_;
    std::vector<ToneDef> tones_;
    // One whole note, the bar of 4/4, applies when no 'meter' is given.
    Fraction bar_{1, 1};
    double bpm_ = 0;
    bool fit_ = false;
    // These line numbers double as "already given" marks, with 0 for not yet, and tell later
    // errors where to point.
    int tempo_line_ = 0;
    int window_line_ = 0;
    int level_line_ = 0;
};

} // namespace

// A new Parser for each call, so nothing carries over from one text to the next.
Score parse(std::string_view text) {
    return Parser().run(text);
}

// Takes a single note name, not a slide or a rest. There is no source line to blame here, so a bad
// name throws std::invalid_argument and not SourceError.
double note_frequency(std::string_view name) {
    const auto m = midi_note(name);
    if (!m) throw std::invalid_argument("not a note: " + std::string(name));
    return midi_frequency(*m);
}

} // namespace soundgen
