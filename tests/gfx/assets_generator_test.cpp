// The asset generator turns down malformed sources with "file:line: reason" and a failing exit
// status, so that a bad edit stops the build. Built into the asset test binary, which knows
// where the generator and the real sources are.
#if defined(GLOUTO_GEN_ASSETS) && defined(GLOUTO_GFX_DIR)

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Maps each generator option to its real source. generate() walks this map to build the command
// line, so an option missing here is never passed, and a replacement under an unlisted option has
// no effect.
const std::map<std::string, std::string> real_sources = {
    {"--font", GLOUTO_GFX_DIR "/font.txt"},
    {"--sprites", GLOUTO_GFX_DIR "/sprites.txt"},
    {"--big", GLOUTO_GFX_DIR "/big_player.txt"},
    {"--title", GLOUTO_GFX_DIR "/title.txt"},
    {"--palette", GLOUTO_GFX_DIR "/palette.txt"},
    {"--game-colours", GLOUTO_GFX_DIR "/game_colours.txt"},
};

struct Outcome {
    // Exit status of the generator, or -1 when the shell did not exit normally. The tests expect 0
    // for success, 1 for a bad or unreadable source and 2 for a wrong command line.
    int status;
    std::string errors;
};

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string, so
// callers check the exit status before they trust a comparison.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path scratch(const std::string& name) {
    // One folder per process, so builds testing at the same time do not meet.
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("assets_gen_" + std::to_string(getpid()) + "_" + name);
    // Process numbers get reused, so a folder may be left from an earlier run. Clearing it keeps
    // an old tables file from upsetting the check that a failed run writes none.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Every run of the generator is killed after a minute (status 124), as every child of the tests.
constexpr const char* time_limit = "timeout -s KILL 60";

// Runs the generator on the real sources, some of them replaced by other files.
Outcome generate(const std::map<std::string, std::string>& replaced, const fs::path& output,
                 const fs::path& dir) {
    // The command goes through a shell. Paths stand between single quotes so that spaces in them
    // do not split an argument.
    std::string command = std::string(time_limit) + " '" + GLOUTO_GEN_ASSETS + "'";
    for (const auto& [option, path] : real_sources) {
        // Options without a replacement keep their real source, so a complaint can be tied to the
        // one file that was swapped.
        const auto r = replaced.find(option);
        command += " " + option + " '" + (r == replaced.end() ? path : r->second) + "'";
    }
    const fs::path errors = dir / "errors.txt";
    command += " --output '" + output.string() + "' 2>'" + errors.string() + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, so it has to be unpacked. The error
    // file is read after the command has ended and is complete by then.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(errors)};
}

// Helpers to write the small sources below.
std::string rows(int width, int height, std::map<int, std::string> changed = {}) {
    // Builds height lines of width dots. A row listed in changed is copied as it stands, with no
    // check of its length or characters, which is how the cases below get rows that are too wide
    // or too narrow. Row numbers count from 0.
    std::string text;
    for (int y = 0; y < height; ++y) {
        const auto c = changed.find(y);
        text += (c == changed.end() ? std::string(static_cast<size_t>(width), '.') : c->second);
        text += '\n';
    }
    return text;
}

// One row of dots with a single character changed; at must lie in 0..width - 1. For example
// with(8, 3, 'x') gives "...x....".
std::string with(int width, int at, char ch) {
    std::string row(static_cast<size_t>(width), '.');
    row[static_cast<size_t>(at)] = ch;
    return row;
}

// Both ends are included: entries(0, 254) writes 255 lines, and entry i stands on line i + 1 when
// from is 0.
std::string entries(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += std::to_string(i) + " 0 0 0\n";
    return text;
}

// One malformed source and the complaint it must cause. The name also becomes the test name and
// the scratch folder name, so it must be unique and made of letters, digits or underscores.
struct BadSource {
    const char* name;
    const char* option; // the source it stands in for
    std::string text;
    // Counted from 1. When something is missing or cut short, this is the last line of the text;
    // when a whole block is at fault, it is the line that opens the block.
    int line;
    const char* reason; // part of the message
};

const std::string font_legend = "legend . 0 # 255\n";
const std::string sprite_legend = "legend . clear # 2 k 0 B 1\n";
// The x with value 3 is there on purpose: the legend accepts it, and the complaint comes only when
// a frame uses it.
const std::string big_legend = "legend . 0 # 2 x 3\n";
const std::string title_head = "legend . 0 # band + 33\nbands 59\noutline 1\nimage\n";

const BadSource bad_sources[] = {
    // The font.
    {"GlyphRowTooWide", "--font", font_legend + "glyph 'A'\n" + rows(8, 8, {{2, "#########"}}), 5,
     "row is 9 characters wide, expected 8"},
    {"GlyphUnknownCharacter", "--font",
     font_legend + "glyph 'A'\n" + rows(8, 8, {{1, with(8, 3, 'x')}}), 4,
     "character 'x' at column 3 is not in the legend"},
    {"LetterInRowSeven", "--font", font_legend + "glyph 'A'\n" + rows(8, 8, {{7, with(8, 0, '#')}}),
     10, "letters and digits leave row 7 empty"},
    {"EmptyGlyphDrawn", "--font", font_legend + "glyph '('\n" + rows(8, 8, {{0, with(8, 0, '#')}}),
     2, "stays empty"},
    {"ShapedGlyphLeftEmpty", "--font", font_legend + "empty ' ' 'A'\n", 2,
     "'A' (65) needs a shape"},
    {"GlyphGivenTwice", "--font", font_legend + "empty ' '\nempty 32\n", 3,
     "' ' (32) is already given at line 2"},
    {"GlyphMissing", "--font", font_legend + "empty ' '\n", 2, "glyph '!' (33) is missing"},
    {"GlyphCodeOutOfRange", "--font", font_legend + "glyph 'p'\n" + rows(8, 8), 2,
     "outside 32..111"},
    {"GlyphValueNotOnOrOff", "--font", "legend . 0 # 7\n", 1, "glyph pixels are 0 or 255"},
    {"GlyphCutShort", "--font", font_legend + "glyph 'A'\n" + rows(8, 3), 5, "ends early"},
    // The sprites.
    {"SpriteValueNotAllowed", "--sprites",
     sprite_legend + "sprite 1\n" + rows(16, 16, {{0, with(16, 4, 'k')}}), 3,
     "value 0 at column 4 is not allowed in sprite 1"},
    {"SpriteInRowThirteen", "--sprites",
     sprite_legend + "sprite 2\n" + rows(16, 16, {{13, with(16, 4, '#')}}), 16,
     "rows 13 to 15 stay empty"},
    {"GhostPastItsColumns", "--sprites",
     sprite_legend + "sprite 15\n" + rows(16, 16, {{5, with(16, 14, 'B')}}), 8,
     "reaches column 14; it may use columns 0 to 13"},
    {"PlayerPastItsColumns", "--sprites",
     sprite_legend + "sprite 7\n" + rows(16, 16, {{0, with(16, 13, '#')}}), 3,
     "reaches column 13; it may use columns 0 to 12"},
    {"SpriteNumberOutOfRange", "--sprites", sprite_legend + "sprite 46\n", 2,
     "must be a number from 1 to 45"},
    {"SpriteBeforeAnyLegend", "--sprites", "sprite 1\n" + rows(16, 16), 1, "no legend"},
    {"SpriteGivenTwice", "--sprites",
     sprite_legend + "sprite 1\n" + rows(16, 16) + "sprite 1\n" + rows(16, 16), 19,
     "sprite 1 is already given at line 2"},
    {"SpriteMissing", "--sprites", sprite_legend + "sprite 1\n" + rows(16, 16), 18,
     "sprite 2 (player) is missing"},
    {"LegendCharacterTwice", "--sprites", "legend . clear . 2\n", 1, "given twice"},
    {"UnknownDirective", "--sprites", sprite_legend + "picture 3\n", 2,
     "expected 'legend' or 'sprite'"},
    // The big player.
    {"BigFrameLastColumnLit", "--big",
     big_legend + "frame 1\n" + rows(32, 32, {{0, with(32, 31, '#')}}), 3,
     "column 31 of a big frame stays black"},
    {"BigFrameValueNotAllowed", "--big",
     big_legend + "frame 2\n" + rows(32, 32, {{4, with(32, 0, 'x')}}), 7, "big frames use 0 and 2"},
    {"BigFrameMissing", "--big",
     big_legend + "frame 1\n" + rows(32, 32) + "frame 3\n" + rows(32, 32), 67,
     "frame 2 is missing"},
    // The title.
    {"TitleLegendValue", "--title", "legend . 0 # 34\n", 1, "title pixels are 0, 33 or band"},
    {"TitleOutlineRunsOff", "--title", title_head + rows(133, 51, {{0, with(133, 0, '#')}}), 4,
     "the outline runs off the picture"},
    {"TitleRowTooNarrow", "--title", title_head + rows(133, 51, {{9, std::string(132, '.')}}), 14,
     "row is 132 characters wide, expected 133"},
    {"TitleBandsMissing", "--title", "legend . 0 # band\nimage\n" + rows(133, 51), 53,
     "'bands' is missing"},
    {"TitleBandsOutOfRange", "--title", "bands 34\n", 1, "must be a number from 35 to 63"},
    {"TitleImageCutShort", "--title", title_head + rows(133, 50), 54, "it needs 51 rows"},
    // The colours.
    {"PaletteComponentTooLarge", "--palette", "0 0 0 0\n5 0 64 0\n", 2,
     "green must be a number from 0 to 63"},
    {"PaletteEntryTwice", "--palette", "0 0 0 0\n0 1 1 1\n", 2,
     "entry 0 is already given at line 1"},
    {"PaletteEntryMissing", "--palette", entries(0, 254), 255, "entry 255 is missing"},
    {"PaletteEntryIncomplete", "--palette", "3 1 2\n", 1, "INDEX RED GREEN BLUE"},
    {"GameColourPastTheEnd", "--game-colours", entries(0, 28), 29, "must be a number from 0 to 27"},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadSource& bad, std::ostream* out) {
    *out << bad.name;
}

class AssetsGeneratorRejects : public ::testing::TestWithParam<BadSource> {};

TEST_P(AssetsGeneratorRejects, NamingFileAndLine) {
    const BadSource& bad = GetParam();
    const fs::path dir = scratch(bad.name);
    const fs::path source = dir / "bad_source.txt";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the generator starts.
    std::ofstream(source, std::ios::binary) << bad.text;
    const fs::path output = dir / "tables.cpp";

    const Outcome run = generate({{bad.option, source.string()}}, output, dir);

    EXPECT_EQ(run.status, 1);
    // The message must begin with this prefix; rfind with position 0 matches only at the start.
    // The reason may then follow anywhere in the output.
    const std::string where = source.string() + ":" + std::to_string(bad.line) + ": ";
    EXPECT_EQ(run.errors.rfind(where, 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(bad.reason), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(output)) << "a failed run leaves no tables behind";
}

INSTANTIATE_TEST_SUITE_P(BadSources, AssetsGeneratorRejects, ::testing::ValuesIn(bad_sources),
                         [](const ::testing::TestParamInfo<BadSource>& p) {
                             // The test framework accepts only unique names of letters, digits and
                             // underscores here, and this makes a failing case readable in the
                             // listing.
                             return std::string(p.param.name);
                         });

TEST(AssetsGenerator, RealSourcesGiveTheSameTablesEveryTime) {
    const fs::path dir = scratch("real");
    const Outcome first = generate({}, dir / "first.cpp", dir);
    const Outcome second = generate({}, dir / "second.cpp", dir);
    // Both runs must have succeeded before the tables are compared, since two files that were
    // never written would also read as equal.
    ASSERT_EQ(first.status, 0) << first.errors;
    ASSERT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(first.errors, "");
    const std::string tables = read_file(dir / "first.cpp");
    EXPECT_EQ(tables, read_file(dir / "second.cpp"));
    for (const char* name : {"font_sheet[", "sprite_sheet[", "mask_sheet[", "big_sprite_sheet[",
                             "title_image[", "base_palette[", "game_colours["}) {
        // The type in front of the name matters: "sprite_sheet[" alone would also be found inside
        // "big_sprite_sheet[".
        EXPECT_NE(tables.find(std::string("const uint8_t ") + name), std::string::npos) << name;
    }
}

TEST(AssetsGenerator, UnreadableSourceIsNamed) {
    const fs::path dir = scratch("unreadable");
    // The folder has just been emptied and nothing creates this file, so it is sure to be absent.
    const fs::path missing = dir / "no_such_file.txt";
    const Outcome run = generate({{"--palette", missing.string()}}, dir / "tables.cpp", dir);
    EXPECT_EQ(run.status, 1);
    // Compared in full: no line number appears, as no line was read, and nothing else may be
    // printed.
    EXPECT_EQ(run.errors, missing.string() + ": cannot be read\n");
}

TEST(AssetsGenerator, IncompleteCommandLineIsAUsageError) {
    const fs::path dir = scratch("usage");
    const std::string command = std::string(time_limit) + " '" + GLOUTO_GEN_ASSETS +
                                "' --font x 2>'" + (dir / "errors.txt").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // Status 2 keeps a wrong command line apart from status 1, which reports a bad source.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(read_file(dir / "errors.txt").find("usage:"), std::string::npos);
}

} // namespace

#endif
