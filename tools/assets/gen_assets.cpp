// Build-time generator of the game's pictures and colours. Reads the text sources under
// assets/gfx (see assets/gfx/README.md for their form) and writes one C++ file defining the seven
// tables of src/gfx/assets.h. A malformed source stops it with "file:line: reason" on stderr and
// exit status 1; the output file is only written when every source is sound.
//
//   gen_assets --font F --sprites F --big F --title F --palette F --game-colours F --output F
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sprite_catalogue.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Reading the sources

struct Failure {
    std::string path;
    int line; // 0 when the whole file is at fault
    std::string why;
};

struct Directive {
    int line = 0;
    std::vector<std::string> words; // the line cut at blanks; 'x' is one word even for a blank
    std::string rest;               // the text after the first word, comment removed
};

class Source {
  public:
    explicit Source(std::string path) : path_(std::move(path)) {
        std::ifstream in(path_, std::ios::binary);
        if (!in) throw Failure{path_, 0, "cannot be read"};
        std::string text;
        while (std::getline(in, text)) {
            if (!text.empty() && text.back() == '\r') text.pop_back();
            lines_.push_back(text);
        }
    }

    const std::string& path() const { return path_; }
    int last_line() const { return static_cast<int>(lines_.size()); }

    [[noreturn]] void fail(int line, const std::string& why) const {
        throw Failure{path_, line, why};
    }

    // The next line that is neither blank nor only a comment, cut into words.
    bool next_directive(Directive& d) {
        while (next_ < lines_.size()) {
            const int number = static_cast<int>(++next_);
            std::vector<std::string> words = split(lines_[next_ - 1], number);
            if (words.empty()) continue;
            d.line = number;
            d.words = std::move(words);
            d.rest.clear();
            for (size_t i = 1; i < d.words.size(); ++i) {
                if (i > 1) d.rest += ' ';
                d.rest += d.words[i];
            }
            return true;
        }
        return false;
    }

    // The next line as it stands: a row of a picture.
    std::pair<int, std::string> next_row(int header_line, int expected) {
        if (next_ >= lines_.size()) {
            fail(last_line(), "the picture begun at line " + std::to_string(header_line) +
                                  " ends early; it needs " + std::to_string(expected) + " rows");
        }
        ++next_;
        return {static_cast<int>(next_), lines_[next_ - 1]};
    }

  private:
    std::vector<std::string> split(const std::string& text, int number) const {
        std::vector<std::string> words;
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == ' ' || c == '\t') {
                ++i;
            } else if (c == ';') {
                break;
            } else if (c == '\'') {
                if (i + 2 >= text.size() || text[i + 2] != '\'') {
                    fail(number, "a quoted character is written 'x'");
                }
                words.push_back(text.substr(i, 3));
                i += 3;
            } else {
                const size_t start = i;
                while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ';') ++i;
                words.push_back(text.substr(start, i - start));
            }
        }
        return words;
    }

    std::string path_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

std::optional<int> parse_number(const std::string& word) {
    if (word.empty() || word.size() > 6) return std::nullopt;
    int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

int number_in(const Source& s, int line, const std::string& word, int low, int high,
              const std::string& what) {
    const std::optional<int> n = parse_number(word);
    if (!n || *n < low || *n > high) {
        s.fail(line, what + " must be a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + word + "'");
    }
    return *n;
}

// Legend values beyond plain pixel values.
constexpr int clear_pixel = -1; // transparent sprite pixel
constexpr int band_pixel = -2;  // title fill, coloured by its row

struct Legend {
    int line = 0;
    std::map<char, int> values;
};

// "legend C V C V ...": V is a pixel value 0..255, or one of the extra words allowed.
Legend parse_legend(const Source& s, const Directive& d, const std::map<std::string, int>& words) {
    Legend legend;
    legend.line = d.line;
    if (d.words.size() < 3 || d.words.size() % 2 != 1) {
        s.fail(d.line, "a legend is pairs of a character and its value");
    }
    for (size_t i = 1; i + 1 < d.words.size(); i += 2) {
        const std::string& key = d.words[i];
        if (key.size() != 1) s.fail(d.line, "legend key '" + key + "' is not one character");
        if (legend.values.count(key[0]) != 0) {
            s.fail(d.line, std::string("legend character '") + key + "' is given twice");
        }
        const std::string& word = d.words[i + 1];
        const auto named = words.find(word);
        int value = 0;
        if (named != words.end()) {
            value = named->second;
        } else {
            value = number_in(s, d.line, word, 0, 255, "the value of '" + key + "'");
        }
        legend.values[key[0]] = value;
    }
    return legend;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<int> pixels;    // legend values, row by row
    std::vector<int> row_lines; // the source line of each row
    int value(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Picture read_picture(Source& s, int header_line, const Legend& legend, int width, int height) {
    if (legend.line == 0) s.fail(header_line, "no legend has been given before this picture");
    Picture p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y) {
        auto [line, text] = s.next_row(header_line, height);
        if (static_cast<int>(text.size()) != width) {
            s.fail(line, "row is " + std::to_string(text.size()) + " characters wide, expected " +
                             std::to_string(width));
        }
        for (int x = 0; x < width; ++x) {
            const auto v = legend.values.find(text[static_cast<size_t>(x)]);
            if (v == legend.values.end()) {
                s.fail(line, std::string("character '") + text[static_cast<size_t>(x)] +
                                 "' at column " + std::to_string(x) + " is not in the legend");
            }
            p.pixels.push_back(v->second);
        }
        p.row_lines.push_back(line);
    }
    return p;
}

std::string char_name(int code) {
    return std::string("'") + static_cast<char>(code) + "' (" + std::to_string(code) + ")";
}

// ---------------------------------------------------------------------------------------------
// The font: 80 glyphs of 8 x 8, codes 32..111, pixels 0 or 255.

constexpr int glyph_size = 8;
constexpr int first_code = 32;
constexpr int last_code = 111;
constexpr int font_width = 640;

bool must_be_empty(int code) {
    static const std::string empty = " \"%&'()*+:;<=>?[\\]^";
    return empty.find(static_cast<char>(code)) != std::string::npos;
}

bool is_letter_or_digit(int code) {
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
}

int glyph_code(const Source& s, int line, const std::string& word) {
    int code = 0;
    if (word.size() == 3 && word[0] == '\'') {
        code = static_cast<unsigned char>(word[1]);
    } else if (const std::optional<int> n = parse_number(word)) {
        code = *n;
    } else {
        s.fail(line, "a glyph is named 'x' or by its code, not '" + word + "'");
    }
    if (code < first_code || code > last_code) {
        s.fail(line, "glyph code " + std::to_string(code) + " is outside 32..111");
    }
    return code;
}

std::vector<uint8_t> build_font(Source& s) {
    std::vector<uint8_t> sheet(static_cast<size_t>(font_width * glyph_size), 0);
    std::map<int, int> defined; // code -> line
    Legend legend;
    auto define = [&](int code, int line) {
        const auto seen = defined.find(code);
        if (seen != defined.end()) {
            s.fail(line, "glyph " + char_name(code) + " is already given at line " +
                             std::to_string(seen->second));
        }
        defined[code] = line;
    };
    Directive d;
    while (s.next_directive(d)) {
        const std::string& what = d.words[0];
        if (what == "legend") {
            legend = parse_legend(s, d, {});
            for (const auto& [key, value] : legend.values) {
                if (value != 0 && value != 255) {
                    s.fail(d.line, std::string("glyph pixels are 0 or 255; '") + key + "' is " +
                                       std::to_string(value));
                }
            }
        } else if (what == "empty") {
            if (d.words.size() < 2) s.fail(d.line, "'empty' lists the glyphs left blank");
            for (size_t i = 1; i < d.words.size(); ++i) {
                const int code = glyph_code(s, d.line, d.words[i]);
                if (!must_be_empty(code)) {
                    s.fail(d.line, "glyph " + char_name(code) + " needs a shape");
                }
                define(code, d.line);
            }
        } else if (what == "glyph") {
            if (d.words.size() != 2) s.fail(d.line, "write 'glyph' and the glyph's name");
            const int code = glyph_code(s, d.line, d.words[1]);
            define(code, d.line);
            const Picture p = read_picture(s, d.line, legend, glyph_size, glyph_size);
            bool any = false;
            for (int y = 0; y < glyph_size; ++y) {
                for (int x = 0; x < glyph_size; ++x) {
                    const int v = p.value(x, y);
                    if (v == 0) continue;
                    any = true;
                    if (y == glyph_size - 1 && is_letter_or_digit(code)) {
                        s.fail(p.row_lines[static_cast<size_t>(y)],
                               "letters and digits leave row 7 empty");
                    }
                    sheet[static_cast<size_t>(y * font_width + (code - first_code) * glyph_size +
                                              x)] = static_cast<uint8_t>(v);
                }
            }
            if (must_be_empty(code) && any) {
                s.fail(d.line, "glyph " + char_name(code) + " stays empty; list it under 'empty'");
            }
            if (!must_be_empty(code) && !any) {
                s.fail(d.line, "glyph " + char_name(code) + " needs a shape");
            }
        } else {
            s.fail(d.line, "expected 'legend', 'glyph' or 'empty', not '" + what + "'");
        }
    }
    for (int code = first_code; code <= last_code; ++code) {
        if (defined.count(code) == 0)
            s.fail(s.last_line(), "glyph " + char_name(code) + " is missing");
    }
    return sheet;
}

// ---------------------------------------------------------------------------------------------
// The sprites: 45 of 16 x 16, with a mask.

constexpr int sprite_sheet_w = sprite_size * sprite_last;

std::string list_values(const std::vector<int>& values) {
    std::string text;
    for (int v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
    return text;
}

void build_sprites(Source& s, std::vector<uint8_t>& sheet, std::vector<uint8_t>& mask) {
    const int count = static_cast<int>(sprite_kinds().back().last);
    sheet.assign(static_cast<size_t>(sprite_sheet_w * sprite_size), 0);
    mask.assign(sheet.size(), 0);
    std::map<int, int> defined;
    Legend legend;
    Directive d;
    while (s.next_directive(d)) {
        const std::string& what = d.words[0];
        if (what == "legend") {
            legend = parse_legend(s, d, {{"clear", clear_pixel}});
        } else if (what == "sprite") {
            if (d.words.size() < 2) s.fail(d.line, "write 'sprite' and the sprite's number");
            const int n = number_in(s, d.line, d.words[1], 1, count, "the sprite number");
            const auto seen = defined.find(n);
            if (seen != defined.end()) {
                s.fail(d.line, "sprite " + std::to_string(n) + " is already given at line " +
                                   std::to_string(seen->second));
            }
            defined[n] = d.line;
            const SpriteKind& kind = *sprite_kind(n);
            const Picture p = read_picture(s, d.line, legend, sprite_size, sprite_size);
            for (int y = 0; y < sprite_size; ++y) {
                const int line = p.row_lines[static_cast<size_t>(y)];
                for (int x = 0; x < sprite_size; ++x) {
                    const int v = p.value(x, y);
                    if (v == clear_pixel) continue;
                    bool allowed = false;
                    for (int a : kind.values) allowed = allowed || a == v;
                    if (!allowed) {
                        s.fail(line, "value " + std::to_string(v) + " at column " +
                                         std::to_string(x) + " is not allowed in sprite " +
                                         std::to_string(n) + " (" + kind.what + "), which uses " +
                                         list_values(kind.values));
                    }
                    if (y > sprite_last_row) {
                        s.fail(line, "sprite " + std::to_string(n) + " reaches row " +
                                         std::to_string(y) + "; rows 13 to 15 stay empty");
                    }
                    if (x > kind.last_column) {
                        s.fail(line, "sprite " + std::to_string(n) + " (" + kind.what +
                                         ") reaches column " + std::to_string(x) +
                                         "; it may use columns 0 to " +
                                         std::to_string(kind.last_column));
                    }
                    const size_t at =
                        static_cast<size_t>(y * sprite_sheet_w + (n - 1) * sprite_size + x);
                    sheet[at] = static_cast<uint8_t>(v);
                    mask[at] = 0xFF;
                }
            }
        } else {
            s.fail(d.line, "expected 'legend' or 'sprite', not '" + what + "'");
        }
    }
    for (int n = 1; n <= count; ++n) {
        if (defined.count(n) == 0) {
            s.fail(s.last_line(),
                   "sprite " + std::to_string(n) + " (" + sprite_kind(n)->what + ") is missing");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The big player: 3 frames of 32 x 32, values 0 and 2, column 31 black.

constexpr int big_size = 32;
constexpr int big_frames = 3;

std::vector<uint8_t> build_big(Source& s) {
    const int sheet_w = big_size * big_frames;
    std::vector<uint8_t> sheet(static_cast<size_t>(sheet_w * big_size), 0);
    std::map<int, int> defined;
    Legend legend;
    Directive d;
    while (s.next_directive(d)) {
        const std::string& what = d.words[0];
        if (what == "legend") {
            legend = parse_legend(s, d, {});
        } else if (what == "frame") {
            if (d.words.size() < 2) s.fail(d.line, "write 'frame' and the frame's number");
            const int f = number_in(s, d.line, d.words[1], 1, big_frames, "the frame number");
            const auto seen = defined.find(f);
            if (seen != defined.end()) {
                s.fail(d.line, "frame " + std::to_string(f) + " is already given at line " +
                                   std::to_string(seen->second));
            }
            defined[f] = d.line;
            const Picture p = read_picture(s, d.line, legend, big_size, big_size);
            for (int y = 0; y < big_size; ++y) {
                const int line = p.row_lines[static_cast<size_t>(y)];
                for (int x = 0; x < big_size; ++x) {
                    const int v = p.value(x, y);
                    if (v != 0 && v != 2) {
                        s.fail(line, "value " + std::to_string(v) + " at column " +
                                         std::to_string(x) + "; big frames use 0 and 2");
                    }
                    if (v != 0 && x == big_size - 1) {
                        s.fail(line, "column 31 of a big frame stays black");
                    }
                    sheet[static_cast<size_t>(y * sheet_w + (f - 1) * big_size + x)] =
                        static_cast<uint8_t>(v);
                }
            }
        } else {
            s.fail(d.line, "expected 'legend' or 'frame', not '" + what + "'");
        }
    }
    for (int f = 1; f <= big_frames; ++f) {
        if (defined.count(f) == 0) {
            s.fail(s.last_line(), "frame " + std::to_string(f) + " is missing");
        }
    }
    return sheet;
}

// ---------------------------------------------------------------------------------------------
// The title logo: 133 x 51, each row followed by a never-drawn 0xFF. Band pixels take the fill
// index of their row: the 'bands' value on row 0, one less on each row below, 35 wrapping to 63.

constexpr int title_w = 133;
constexpr int title_h = 51;
constexpr int outline_index = 33;
constexpr int band_low = 35;
constexpr int band_high = 63;

int band_index(int top, int row) {
    const int span = band_high - band_low + 1;
    return band_low + (((top - band_low - row) % span) + span) % span;
}

std::vector<uint8_t> build_title(Source& s) {
    std::optional<int> bands, outline;
    int shadow_right = 0, shadow_down = 0;
    std::map<std::string, int> given;
    std::optional<Picture> image;
    Legend legend;
    Directive d;
    while (s.next_directive(d)) {
        const std::string& what = d.words[0];
        if (what != "legend") {
            const auto seen = given.find(what);
            if (seen != given.end()) {
                s.fail(d.line,
                       "'" + what + "' is already given at line " + std::to_string(seen->second));
            }
            given[what] = d.line;
        }
        auto one_number = [&](int low, int high) {
            if (d.words.size() != 2) s.fail(d.line, "'" + what + "' takes one number");
            return number_in(s, d.line, d.words[1], low, high, "the " + what + " value");
        };
        if (what == "legend") {
            legend = parse_legend(s, d, {{"band", band_pixel}});
            for (const auto& [key, value] : legend.values) {
                if (value != 0 && value != outline_index && value != band_pixel) {
                    s.fail(d.line, std::string("title pixels are 0, 33 or band; '") + key +
                                       "' is " + std::to_string(value));
                }
            }
        } else if (what == "bands") {
            bands = one_number(band_low, band_high);
        } else if (what == "outline") {
            outline = one_number(0, 4);
        } else if (what == "shadow") {
            if (d.words.size() != 3) s.fail(d.line, "'shadow' takes two numbers: right and down");
            shadow_right = number_in(s, d.line, d.words[1], 0, 6, "the shadow's reach right");
            shadow_down = number_in(s, d.line, d.words[2], 0, 6, "the shadow's reach down");
        } else if (what == "image") {
            if (d.words.size() != 1) s.fail(d.line, "'image' stands alone; its rows follow");
            image = read_picture(s, d.line, legend, title_w, title_h);
        } else {
            s.fail(d.line, "expected 'legend', 'bands', 'outline', 'shadow' or 'image', not '" +
                               what + "'");
        }
    }
    if (!image) s.fail(s.last_line(), "the 'image' is missing");
    if (!bands) s.fail(s.last_line(), "'bands' is missing");

    std::vector<int> px = image->pixels;
    auto at = [&](int x, int y) -> int& { return px[static_cast<size_t>(y * title_w + x)]; };
    const int image_line = given["image"];
    auto mark = [&](int x, int y, const char* step) {
        if (x < 0 || y < 0 || x >= title_w || y >= title_h) {
            s.fail(image_line, std::string("the ") + step + " runs off the picture");
        }
        if (at(x, y) == 0) at(x, y) = outline_index;
    };
    // The outline: rings of 33 around the letters, one pixel per step, corners included.
    for (int step = 0; step < outline.value_or(0); ++step) {
        const std::vector<int> before = px;
        for (int y = 0; y < title_h; ++y) {
            for (int x = 0; x < title_w; ++x) {
                if (before[static_cast<size_t>(y * title_w + x)] == 0) continue;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        const bool inside = nx >= 0 && ny >= 0 && nx < title_w && ny < title_h;
                        if (!inside || before[static_cast<size_t>(ny * title_w + nx)] == 0) {
                            mark(nx, ny, "outline");
                        }
                    }
                }
            }
        }
    }
    // The shadow: the outlined letters pushed right and down, in as many one-pixel steps as the
    // longer of the two reaches.
    const std::vector<int> solid = px;
    const int steps = std::max(shadow_right, shadow_down);
    for (int y = 0; y < title_h; ++y) {
        for (int x = 0; x < title_w; ++x) {
            if (solid[static_cast<size_t>(y * title_w + x)] == 0) continue;
            for (int k = 1; k <= steps; ++k) {
                mark(x + (k * shadow_right + steps / 2) / steps,
                     y + (k * shadow_down + steps / 2) / steps, "shadow");
            }
        }
    }

    std::vector<uint8_t> out(static_cast<size_t>((title_w + 1) * title_h), 0);
    for (int y = 0; y < title_h; ++y) {
        for (int x = 0; x < title_w; ++x) {
            const int v = at(x, y);
            out[static_cast<size_t>(y * (title_w + 1) + x)] =
                static_cast<uint8_t>(v == band_pixel ? band_index(*bands, y) : v);
        }
        out[static_cast<size_t>(y * (title_w + 1) + title_w)] = 0xFF;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Colour tables: "INDEX RED GREEN BLUE" lines, components 0..63, every index once.

std::vector<uint8_t> build_colours(Source& s, int entries) {
    std::vector<uint8_t> table(static_cast<size_t>(entries * 3), 0);
    std::map<int, int> defined;
    Directive d;
    while (s.next_directive(d)) {
        if (d.words.size() != 4) s.fail(d.line, "write an entry as INDEX RED GREEN BLUE");
        const int i = number_in(s, d.line, d.words[0], 0, entries - 1, "the entry");
        const auto seen = defined.find(i);
        if (seen != defined.end()) {
            s.fail(d.line, "entry " + std::to_string(i) + " is already given at line " +
                               std::to_string(seen->second));
        }
        defined[i] = d.line;
        static const char* const names[3] = {"red", "green", "blue"};
        for (int c = 0; c < 3; ++c) {
            table[static_cast<size_t>(i * 3 + c)] = static_cast<uint8_t>(
                number_in(s, d.line, d.words[static_cast<size_t>(c + 1)], 0, 63, names[c]));
        }
    }
    for (int i = 0; i < entries; ++i) {
        if (defined.count(i) == 0) {
            s.fail(s.last_line(), "entry " + std::to_string(i) + " is missing");
        }
    }
    return table;
}

// ---------------------------------------------------------------------------------------------
// Output

void write_table(std::ostringstream& out, const char* declaration, const std::vector<uint8_t>& t) {
    out << "\nconst uint8_t " << declaration << " = {";
    for (size_t i = 0; i < t.size(); ++i) {
        if (i % 16 == 0) out << "\n   ";
        char text[8];
        std::snprintf(text, sizeof text, " 0x%02X,", t[i]);
        out << text;
    }
    out << "\n};\n";
}

int usage() {
    std::cerr << "usage: gen_assets --font F --sprites F --big F --title F --palette F "
                 "--game-colours F --output F\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    static const std::set<std::string> options = {
        "--font", "--sprites", "--big", "--title", "--palette", "--game-colours", "--output"};
    std::map<std::string, std::string> paths;
    for (int i = 1; i < argc; i += 2) {
        if (options.count(argv[i]) == 0 || i + 1 >= argc) return usage();
        paths[argv[i]] = argv[i + 1];
    }
    if (paths.size() != options.size()) return usage();

    std::ostringstream out;
    try {
        Source font(paths["--font"]), sprites(paths["--sprites"]), big(paths["--big"]),
            title(paths["--title"]), palette(paths["--palette"]), game(paths["--game-colours"]);
        const std::vector<uint8_t> font_table = build_font(font);
        std::vector<uint8_t> sprite_table, mask_table;
        build_sprites(sprites, sprite_table, mask_table);
        const std::vector<uint8_t> big_table = build_big(big);
        const std::vector<uint8_t> title_table = build_title(title);
        const std::vector<uint8_t> palette_table = build_colours(palette, 256);
        const std::vector<uint8_t> game_table = build_colours(game, 28);

        out << "// Generated by gen_assets from the sources in assets/gfx. Do not edit.\n"
               "#include \"gfx/assets.h\"\n";
        write_table(out, "font_sheet[font_sheet_bytes]", font_table);
        write_table(out, "sprite_sheet[sprite_sheet_bytes]", sprite_table);
        write_table(out, "mask_sheet[sprite_sheet_bytes]", mask_table);
        write_table(out, "big_sprite_sheet[big_sprite_sheet_bytes]", big_table);
        write_table(out, "title_image[title_image_bytes]", title_table);
        write_table(out, "base_palette[palette_entries * 3]", palette_table);
        write_table(out, "game_colours[game_colour_entries * 3]", game_table);
    } catch (const Failure& f) {
        if (f.line > 0) {
            std::cerr << f.path << ':' << f.line << ": " << f.why << '\n';
        } else {
            std::cerr << f.path << ": " << f.why << '\n';
        }
        return 1;
    }

    const std::string& output = paths["--output"];
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) {
        std::cerr << output << ": cannot be written\n";
        std::remove(output.c_str());
        return 1;
    }
    return 0;
}
