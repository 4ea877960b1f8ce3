// The title loop, the menu screens and the joystick through the real binary, driven by the
// input scripts under tests/data and read back from the trace and snapshots.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "screens/harness.h"
#include "support/e2e.h"

namespace {

// One unbroken stretch of frames on the same screen, starting at frame `first`. Coming back to a
// screen later makes a new Visit, so a list of them records both the order and the timing.
struct Visit {
    std::string screen;
    long first;
    bool operator==(const Visit&) const = default;
};

// gtest uses this to print a mismatching list as, say, "cast@2" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Visit& r) {
    return os << r.screen << "@" << r.first;
}

std::string data_file(const std::string& name) {
    return std::string(GLOUTO_TEST_DATA) + "/" + name;
}

// `lines` holds the trace with one entry per frame; `runs` is the same trace condensed to its
// screen changes.
struct Traced {
    std::vector<e2e::TraceLine> lines;
    std::vector<Visit> runs;
};

// Runs the program headless on a script and reads its trace.
Traced run_script(const std::string& script, long frames, bool sound) {
    const std::string trace = e2e::temp_path("trace.jsonl");
    std::vector<std::string> args{"--headless", "--frames", std::to_string(frames), "--trace",
                                  trace};
    // An empty script name means no input at all, as in the attract sequence test.
    if (!script.empty()) {
        args.push_back("--script");
        args.push_back(data_file(script));
    }
    if (!sound) args.push_back("--nosound");
    const auto result = e2e::run(args);
    // EXPECT rather than ASSERT, because ASSERT_* can't be used in a function that returns a
    // value; after a failed run the trace is still read.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "A plus tard, merci.\n");
    Traced t;
    t.lines = e2e::read_trace(trace);
    for (const auto& line : t.lines) {
        const std::string screen = line.str("screen");
        // Only a change of screen opens a Visit, so frames 2 to 1189 of the cast screen collapse
        // into {"cast", 2}.
        if (t.runs.empty() || t.runs.back().screen != screen)
            t.runs.push_back({screen, line.num("f")});
    }
    return t;
}

// Frames count from 1, so frame f is entry f - 1. A frame past the end of the trace makes at()
// throw, which fails the test instead of reading out of bounds.
const e2e::TraceLine& at_frame(const Traced& t, long f) {
    return t.lines.at(static_cast<size_t>(f - 1));
}

TEST(ScreensE2E, TheAttractSequenceWithoutAKey) {
    const Traced t = run_script("", 2720, false);
    // The cast screen takes 1188 frames (2 + 1188 = 1190) and the points screen 480 (1190 + 480 =
    // 1670). After the demo the title holds two frames, 2701 and 2702.
    const std::vector<Visit> expected{{"title", 1},   {"cast", 2},     {"points", 1190},
                                      {"demo", 1670}, {"title", 2701}, {"cast", 2703}};
    EXPECT_EQ(t.runs, expected);
    // The demo's siren is silenced when the title comes back.
    EXPECT_EQ(at_frame(t, 2702).item("bg", 1), 0);
}

TEST(ScreensE2E, SpaceInTheDemoNeedsASecondSpaceToPlay) {
    const Traced t = run_script("screens_space_in_demo.txt", 2910, false);
    const std::vector<Visit> expected{{"title", 1},    {"cast", 2},     {"points", 1190},
                                      {"demo", 1670},  {"title", 1901}, {"cast", 1903},
                                      {"title", 2901}, {"round", 2902}};
    EXPECT_EQ(t.runs, expected);
}

TEST(ScreensE2E, TheMenuScreensFromTheTitle) {
    const Traced t = run_script("screens_menus.txt", 1000, true);
    // This run has sound, and its trace opens with ten startup frames; the runs without sound
    // begin directly at the title. The title lasts two frames after the information page (412,
    // 413) but one after the configuration screen (211).
    const std::vector<Visit> expected{{"startup", 1},  {"title", 11},     {"cast", 12},
                                      {"config", 111}, {"joystick", 181}, {"config", 191},
                                      {"title", 211},  {"cast", 212},     {"info", 311},
                                      {"title", 412},  {"cast", 414},     {"title", 511}};
    EXPECT_EQ(t.runs, expected);
    EXPECT_EQ(t.lines.size(), 511u) << "Escape in the cast screen leaves the program";
    // Checking two neighbouring frames pins each setting's change to the exact frame.
    EXPECT_EQ(at_frame(t, 160).num("muted"), 0);
    EXPECT_EQ(at_frame(t, 161).num("muted"), 1);
    EXPECT_EQ(at_frame(t, 170).num("psycho"), 0);
    EXPECT_EQ(at_frame(t, 171).num("psycho"), 1);
    EXPECT_EQ(at_frame(t, 191).num("joy_off"), 1) << "no stick answered";
    // The landing sound starts with the first frame of the information page.
    EXPECT_EQ(at_frame(t, 311).items("fx")[0], "\"info_sound\"");
    // Settings last until the program ends.
    EXPECT_EQ(at_frame(t, 511).num("muted"), 1);
    EXPECT_EQ(at_frame(t, 511).num("psycho"), 1);
}

TEST(ScreensE2E, WithoutACardSExplainsTheBlasterVariable) {
    const Traced t = run_script("screens_missing_card.txt", 1000, false);
    // The explanation is entered from the configuration screen and returns to it, and the sound
    // stays unmuted throughout.
    const std::vector<Visit> expected{
        {"title", 1},    {"cast", 2},    {"config", 51}, {"blaster_missing", 101},
        {"config", 151}, {"title", 201}, {"cast", 202},  {"title", 301}};
    EXPECT_EQ(t.runs, expected);
    EXPECT_EQ(at_frame(t, 151).num("muted"), 0);
    EXPECT_EQ(at_frame(t, 151).num("absent"), 1);
    EXPECT_EQ(at_frame(t, 150).num("psycho"), 0);
    EXPECT_EQ(at_frame(t, 151).num("psycho"), 1) << "the closing P is tested as P too";
}

TEST(ScreensE2E, TheJoystickIsCalibratedAndSwitchedOff) {
    const Traced t = run_script("joystick_calibration.txt", 1000, false);
    const std::vector<Visit> expected{{"title", 1},   {"cast", 2},   {"calibration", 51},
                                      {"title", 85},  {"cast", 86},  {"config", 201},
                                      {"title", 261}, {"cast", 262}, {"title", 401}};
    EXPECT_EQ(t.runs, expected);
    // Frame 84 is the last of the calibration, so the joystick is already on before the title
    // returns. It goes off at 251, inside the configuration screen (201 to 260).
    EXPECT_EQ(at_frame(t, 84).num("joy_off"), 0);
    EXPECT_EQ(at_frame(t, 250).num("joy_off"), 0);
    EXPECT_EQ(at_frame(t, 251).num("joy_off"), 1);
}

TEST(ScreensE2E, ACalibrationThatCannotEndLeavesTheJoystickOff) {
    // The two scripts leave the calibration after 20 and 50 frames; both must end with the
    // joystick off.
    struct Case {
        const char* script;
        std::vector<Visit> runs;
    } cases[] = {
        {"joystick_escape.txt",
         {{"title", 1},
          {"cast", 2},
          {"calibration", 51},
          {"title", 71},
          {"cast", 72},
          {"title", 201}}},
        {"joystick_no_travel.txt",
         {{"title", 1},
          {"cast", 2},
          {"calibration", 51},
          {"title", 101},
          {"cast", 102},
          {"title", 201}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Traced t = run_script(c.script, 1000, false);
        EXPECT_EQ(t.runs, c.runs);
        EXPECT_EQ(t.lines.back().num("joy_off"), 1);
    }
}

TEST(ScreensE2E, TheCalibratedStickSteersThePlayer) {
    const Traced t = run_script("joystick_steering.txt", 800, false);
    // Guards the index 6 below.
    ASSERT_GE(t.runs.size(), 7u);
    EXPECT_EQ(t.runs[6], (Visit{"round", 202}));
    // The player moves left from its start; the stick pushed right at 450 turns it, pushed left
    // at 500 turns it back.
    auto direction = [&](long f) { return at_frame(t, f).items("player")[2]; };
    // Items are compared as raw JSON text, so the quotes belong to the value. Frames 449 and 499
    // come just before each push, 470 and 520 twenty frames after it.
    EXPECT_EQ(direction(449), "\"L\"");
    EXPECT_EQ(direction(470), "\"R\"");
    EXPECT_EQ(direction(499), "\"R\"");
    EXPECT_EQ(direction(520), "\"L\"");
}

// The palette indices of an 8-bit palette PNG.
std::vector<uint8_t> read_png_indices(const std::string& path) {
    std::vector<uint8_t> pixels;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a nonzero value; the body is then skipped
    // and the cleanup below still runs.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        // The identity transform keeps the palette indices as stored, which is what the sprite and
        // text checks compare.
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        // Copying 320 bytes per row is right only for this size and one byte per pixel. Any other
        // picture yields an empty vector.
        if (png_get_image_width(png, info) == 320 && png_get_image_height(png, info) == 200 &&
            png_get_bit_depth(png, info) == 8 &&
            png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
            png_bytepp rows = png_get_rows(png, info);
            for (int y = 0; y < 200; ++y) pixels.insert(pixels.end(), rows[y], rows[y] + 320);
        }
    }
    // The rows belong to `info` and are freed here, hence the copy into `pixels` beforehand.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return pixels;
}

// Retrace 600 shows the cast screen's pass 598: the four ghosts stand with their names.
TEST(ScreensE2E, TheSnapshotShowsTheCast) {
    const std::string png = e2e::temp_path("cast.png");
    const auto r = e2e::run({"--headless", "--nosound", "--frames", "601", "--snap", "600:" + png});
    ASSERT_EQ(r.status, 0);
    const std::vector<uint8_t> p = read_png_indices(png);
    // Also catches a failed read, which returns an empty vector, before p.data() is used.
    ASSERT_EQ(p.size(), 64000u);
    // Rows are 15 pixels apart, each name 6 pixels below its sprite's top and padded to ten
    // characters; the text colour is the sprite's offset plus 1.
    struct Row {
        int y;
        uint8_t offset;
        const char* name;
        int name_y;
        uint8_t colour;
    } rows[] = {{65, 16, "$TROMBILLE", 71, 17},
                {80, 22, "$GRISOTTE#", 86, 23},
                {95, 19, "$NANOU B# ", 101, 20},
                {110, 25, "$ZEB#     ", 116, 26}};
    // Pass 598 has counter 597 (512 + 64 + 16 + 4 + 1), where bit 3 is clear, so sprite 15 is
    // expected.
    const uint8_t sprite = (597 & 8) != 0 ? 16 : 15;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(harness::sprite_at(p.data(), 180, row.y, sprite, row.offset));
        EXPECT_TRUE(harness::text_at(p.data(), 94, row.name_y, row.name, row.colour));
    }
    EXPECT_TRUE(harness::text_at(p.data(), 72, 148, "  ESPACE POUR JOUER ", 17));
}

} // namespace
