// The window converts only the rows of video memory written since its last conversion: after
// every retrace of the game, over screens, palette flashes, time travel and changes of the
// window's size, its image equals a conversion of the whole picture.
#include "host/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "flow/program.h"
#include "pc/retrace.h"
#include "pc/vga.h"
#include "session/run/run.h"

namespace {

constexpr int image_width = 640, image_height = 480;
constexpr int image_pitch = image_width * 4;
constexpr uint32_t retraces_per_rect = 700; // the window changes size this often in a run
constexpr uint32_t min_retraces = 100;      // every run lasts at least this long

// The window's sizes in turn: 1:1 as the texture, scaled as the window surface, letterboxed.
constexpr host::Rect rects[] = {{0, 0, 320, 200}, {0, 0, 640, 480}, {40, 30, 560, 420}};

// The DAC's colours as a window would look them up.
void dac_lookup(uint32_t* lut) {
    const uint8_t* d = pc::dac();
    for (int i = 0; i < 256; ++i) {
        lut[i] = 0xFF000000u | uint32_t{pc::dac_to_8bit(d[3 * i])} << 16 |
                 uint32_t{pc::dac_to_8bit(d[3 * i + 1])} << 8 | pc::dac_to_8bit(d[3 * i + 2]);
    }
}

// An image converted row by row, as the window keeps one, beside a whole conversion.
struct Images {
    std::vector<uint32_t> kept = std::vector<uint32_t>(image_width * image_height);
    std::vector<uint32_t> whole = std::vector<uint32_t>(image_width * image_height);
    host::ShownPicture shown;

    // Converts both; the first row of `r` where they differ, or -1.
    int convert_and_compare(const host::Rect& r, bool lost = false) {
        uint32_t lut[256];
        dac_lookup(lut);
        host::convert_changed_rows(bytes(kept), image_pitch, r, lut, lost, shown);
        host::convert_picture(bytes(whole), image_pitch, r, lut);
        for (int y = r.y; y < r.y + r.h; ++y) {
            const size_t at = static_cast<size_t>(y) * image_width + r.x;
            if (std::memcmp(&kept[at], &whole[at], static_cast<size_t>(r.w) * 4) != 0)
                return y - r.y;
        }
        return -1;
    }
    static uint8_t* bytes(std::vector<uint32_t>& v) { return reinterpret_cast<uint8_t*>(v.data()); }
};

TEST(ChangedRows, OnlyTheRowsWrittenAreConvertedAndEveryChangeOfTheLookOrSizeConvertsAll) {
    session::reset_session();
    for (int i = 0; i < 256; ++i)
        pc::dac_write(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i / 4),
                      5);
    Images images;
    const host::Rect small = rects[0];
    ASSERT_EQ(images.convert_and_compare(small), -1);
    uint8_t* video = pc::video_memory();

    video[10 * pc::screen_width] = 7; // written behind the marks: not converted
    EXPECT_EQ(images.convert_and_compare(small), 10);
    pc::mark_video_rows(10, 1);
    EXPECT_EQ(images.convert_and_compare(small), -1) << "a marked row";

    // Marks are kept until taken, over retraces the window does not show.
    video[20 * pc::screen_width] = 3;
    pc::mark_video_rows(20, 1);
    video[199 * pc::screen_width] = 4;
    pc::mark_video_rows(199, 5); // cut at the last row
    pc::mark_video_rows(-3, 2);  // wholly above the first
    EXPECT_EQ(images.convert_and_compare(small), -1) << "marks of two retraces";

    const struct {
        const char* what;
        void (*change)();
    } changes[] = {
        {"a change of the DAC", [] { pc::dac_write(200, 63, 0, 0); }}, // not the colour written
        {"a mode set", [] { pc::set_video_mode(pc::mode_graphics); }},
        {"a reset of the PC", [] { pc::reset_vga(); }},
    };
    for (const auto& c : changes) {
        ASSERT_EQ(images.convert_and_compare(small), -1);
        for (int i = 0; i < pc::video_bytes; i += 97) video[i] = static_cast<uint8_t>(i);
        pc::mark_video_rows(0, pc::screen_height); // the image has the contents above
        ASSERT_EQ(images.convert_and_compare(small), -1);
        video[50 * pc::screen_width] = 7; // not marked: only a whole conversion shows it
        c.change();
        EXPECT_EQ(images.convert_and_compare(small), -1) << c.what;
    }

    video[60 * pc::screen_width] = 9;
    EXPECT_EQ(images.convert_and_compare(rects[1]), -1) << "a new size";
    std::fill(images.kept.begin(), images.kept.end(), 0u);
    EXPECT_EQ(images.convert_and_compare(rects[1], true), -1) << "an image lost";
}

// Converts at every retrace of a whole run, the window changing size every so often.
struct Check {
    static inline Images* images = nullptr;
    static inline uint32_t retraces = 0;
    static inline std::string fault;
    static void at_retrace(uint32_t retrace) {
        const host::Rect& r = rects[retraces++ / retraces_per_rect % std::size(rects)];
        const int row = images->convert_and_compare(r);
        if (row >= 0 && fault.empty())
            fault = "row " + std::to_string(row) + " stale at retrace " + std::to_string(retrace);
    }
};

// Runs a script headless over `frames` retraces with the check; the first fault seen.
std::string run_checked(const std::string& script_path, uint32_t frames) {
    session::reset_session();
    Images images;
    Check::images = &images;
    Check::retraces = 0;
    Check::fault.clear();
    pc::add_retrace_hook(pc::RetraceStage::after_devices, Check::at_retrace);
    const std::string frames_text = std::to_string(frames);
    const char* argv[] = {"glouto",           "--headless",        "--no-config",
                          "--frames",         frames_text.c_str(), "--script",
                          script_path.c_str()};
    std::fflush(stdout);
    const int saved_out = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    session::run_program(static_cast<int>(std::size(argv)), argv, glouto_main);
    std::fflush(stdout);
    dup2(saved_out, 1);
    close(saved_out);
    close(null_fd);
    Check::images = nullptr;
    EXPECT_GE(Check::retraces, min_retraces) << script_path << ": the check did not run";
    return Check::fault;
}

// The menus and the configuration, a round with an energizer's frightened flashes, a level
// cleared with its flash of the maze, a game of time travel.
TEST(ChangedRows, EveryRetraceOfTheGameEqualsAWholeConversion) {
    const struct {
        const char* script;
        uint32_t frames;
    } runs[] = {
        {"screens_menus.txt", 1500},
        {"round_energizer_and_ghost.txt", 2500},
        {"clear_one_level.txt", 4000},
    };
    for (const auto& run : runs) {
        EXPECT_EQ(run_checked(std::string(GLOUTO_TEST_DATA) + "/" + run.script, run.frames), "")
            << run.script;
    }
}

TEST(ChangedRows, RewindSaveAndLoadEqualAWholeConversion) {
    char path[] = "/tmp/glouto-changed-rows-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string script = "15 tap space\n600 press left\n660 release left\n700 save\n"
                               "900 rewind 650\n700 press up\n760 release up\n1000 load\n"
                               "1100 rewind 20\n30 tap space\n";
    ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    EXPECT_EQ(run_checked(path, 2500), "");
    unlink(path);
}

} // namespace
