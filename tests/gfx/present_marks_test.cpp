// Presenting only the marked rows gives the picture a full copy gives: each primitive marks what
// it draws, and every screen, and every kind of time travel, leaves video memory equal to the
// back buffer in every row the next present would not copy.
#include "gfx/frame_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "flow/program.h"
#include "gfx/assets.h"
#include "pc/power.h"
#include "pc/retrace.h"
#include "pc/state_copy.h"
#include "pc/vga.h"
#include "session/run/run.h"

namespace {

constexpr int rows = 200, row_bytes = 320;
constexpr uint32_t min_retraces = 100; // every script runs at least this long

// The first row the next present would not copy but that differs from video memory, or -1.
int stale_row() {
    for (int r = 0; r < rows; ++r) {
        if (row_pending(r)) continue;
        if (std::memcmp(pc::video_memory() + r * row_bytes,
                        frame_buffer_state.back_buffer + r * row_bytes, row_bytes) != 0)
            return r;
    }
    return -1;
}

bool video_equals_back_buffer() {
    return std::memcmp(pc::video_memory(), frame_buffer_state.back_buffer, back_buffer_bytes) == 0;
}

TEST(PresentMarks, EachPrimitiveMarksWhatItDrawsAtEveryPlace) {
    const struct {
        const char* name;
        std::function<void(int16_t, int16_t)> draw;
    } primitives[] = {
        {"draw_glyph", [](int16_t x, int16_t y) { draw_glyph(x, y, 'W', 255); }},
        {"draw_text", [](int16_t x, int16_t y) { draw_text("WIDE TEXT", x, y, 255); }},
        {"draw_number", [](int16_t x, int16_t y) { draw_number(98765432, x, y, 2); }},
        {"draw_sprite", [](int16_t x, int16_t y) { draw_sprite(x, y, 3, 16); }},
        {"restore_background", [](int16_t x, int16_t y) { restore_background(x, y, 2); }},
        {"draw_big_sprite", [](int16_t x, int16_t y) { draw_big_sprite(x, y, 2); }},
        {"blit_image", [](int16_t x, int16_t y) { blit_image(x, y, 133, 51, title_image); }},
        {"clear_back_buffer", [](int16_t, int16_t) { clear_back_buffer(); }},
    };
    // Inside, across the right edge, over the last rows and past the buffer's end.
    const int16_t places[][2] = {{0, 0}, {100, 90}, {312, 10}, {300, 185}, {10, 199}, {0, 204}};
    for (const auto& p : primitives) {
        for (const auto& at : places) {
            session::reset_session();
            std::memset(frame_buffer_state.save_strip, 0x5A, sizeof frame_buffer_state.save_strip);
            std::memset(frame_buffer_state.back_buffer, 0x21, back_buffer_bytes);
            present_frame();
            ASSERT_TRUE(video_equals_back_buffer());
            p.draw(at[0], at[1]);
            present_frame();
            EXPECT_TRUE(video_equals_back_buffer()) << p.name << " at " << at[0] << "," << at[1];
        }
    }
}

TEST(PresentMarks, AFramePresentedCopiesOnlyTheRowsDrawn) {
    session::reset_session();
    present_frame();
    draw_glyph(0, 100, 'W', 255);
    for (int r = 0; r < rows; ++r) EXPECT_EQ(row_pending(r), r >= 100 && r < 108) << r;
    frame_buffer_state.back_buffer[5 * row_bytes] = 9; // not drawn: not presented
    present_frame();
    EXPECT_EQ(pc::video_memory()[5 * row_bytes], 0);
    for (int r = 0; r < rows; ++r) EXPECT_FALSE(row_pending(r)) << r;
}

// The marks are kept a bit a row, 64 rows to a word: blocks that start, end or cross at each
// edge between words mark their rows and no other, and each run of them is copied whole while a
// row between two runs is not copied.
TEST(PresentMarks, BlocksAtTheEdgesOfTheMarksWordsMarkTheirRowsAlone) {
    const struct {
        const char* name;
        int height;
        std::function<void(int16_t)> draw;
    } blocks[] = {
        {"a glyph", 8, [](int16_t y) { draw_glyph(40, y, 'W', 255); }},
        {"a big sprite", 32, [](int16_t y) { draw_big_sprite(40, y, 2); }},
    };
    const int16_t tops[] = {0, 56, 57, 63, 64, 100, 120, 127, 128, 160, 168, 191, 192};
    for (const auto& b : blocks) {
        for (const int16_t top : tops) {
            if (top + b.height > rows) continue;
            session::reset_session();
            present_frame();
            b.draw(top);
            for (int r = 0; r < rows; ++r) {
                EXPECT_EQ(row_pending(r), r >= top && r < top + b.height)
                    << b.name << " at row " << top << ": row " << r;
            }
            present_frame();
            EXPECT_TRUE(video_equals_back_buffer()) << b.name << " at row " << top;
        }
    }
    session::reset_session();
    present_frame();
    draw_glyph(40, 52, 'W', 255);                       // rows 52..59
    draw_glyph(40, 62, 'W', 255);                       // rows 62..69, across the first edge
    frame_buffer_state.back_buffer[60 * row_bytes] = 9; // between the runs: not presented
    present_frame();
    EXPECT_EQ(pc::video_memory()[60 * row_bytes], 0);
    frame_buffer_state.back_buffer[60 * row_bytes] = 0;
    EXPECT_TRUE(video_equals_back_buffer());
}

TEST(PresentMarks, ThePCsOwnWritesAndARestoreMarkTheWholeFrame) {
    const struct {
        const char* what;
        std::function<void()> write;
    } writes[] = {
        {"a mode set", [] { pc::set_video_mode(pc::mode_graphics); }},
        {"a reset of the frame buffer", [] { reset_frame_buffer(); }},
        {"a restore of the PC",
         [] {
             std::vector<uint8_t> bytes;
             pc::StateCopy save(bytes);
             pc::copy_pc_state(save);
             pc::StateCopy restore(bytes, 0);
             pc::copy_pc_state(restore);
         }},
        {"a restore of the program",
         [] {
             std::vector<uint8_t> bytes;
             pc::StateCopy save(bytes);
             copy_program_state(save);
             pc::StateCopy restore(bytes, 0);
             copy_program_state(restore);
         }},
    };
    for (const auto& w : writes) {
        session::reset_session();
        std::memset(frame_buffer_state.back_buffer, 0x33, back_buffer_bytes);
        present_frame();
        for (int r = 0; r < rows; ++r) ASSERT_FALSE(row_pending(r));
        w.write();
        for (int r = 0; r < rows; ++r) EXPECT_TRUE(row_pending(r)) << w.what << " row " << r;
        present_frame();
        EXPECT_TRUE(video_equals_back_buffer()) << w.what;
    }
}

// Runs of the whole program checked at every retrace.
struct Check {
    static inline uint32_t retraces = 0;
    static inline std::string fault;
    static void at_retrace(uint32_t retrace) {
        ++retraces;
        const int r = stale_row();
        if (r >= 0 && fault.empty())
            fault = "row " + std::to_string(r) + " stale at retrace " + std::to_string(retrace);
    }
};

std::string temporary_file(const std::string& text) {
    char path[] = "/tmp/glouto-present-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }
    return path;
}

// Runs a script headless over `frames` retraces, the check hung on every retrace; the fault seen.
std::string run_checked(const std::string& script_path, uint32_t frames, bool sound) {
    session::reset_session();
    Check::retraces = 0;
    Check::fault.clear();
    pc::add_retrace_hook(pc::RetraceStage::after_devices, Check::at_retrace);
    const std::string frames_text = std::to_string(frames);
    std::vector<const char*> argv = {"glouto",           "--headless",        "--no-config",
                                     "--frames",         frames_text.c_str(), "--script",
                                     script_path.c_str()};
    if (!sound) argv.push_back("--nosound");
    std::fflush(stdout);
    const int saved_out = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    session::run_program(static_cast<int>(argv.size()), argv.data(), glouto_main);
    std::fflush(stdout);
    dup2(saved_out, 1);
    close(saved_out);
    close(null_fd);
    EXPECT_GE(Check::retraces, min_retraces) << script_path << ": the check did not run";
    return Check::fault;
}

TEST(PresentMarks, EveryScreenOfTheTestScriptsEqualsAFullCopy) {
    const std::string folder = std::string(GLOUTO_SOURCE_DIR) + "/tests/data";
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> scripts;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") scripts.push_back(name);
    }
    closedir(dir);
    ASSERT_GT(scripts.size(), 20u);
    for (const std::string& name : scripts) {
        std::ifstream in(folder + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        const bool sound = text.str().find("--nosound") == std::string::npos;
        EXPECT_EQ(run_checked(folder + "/" + name, 12000, sound), "") << name;
    }
}

TEST(PresentMarks, RewindSaveAndLoadEqualAFullCopy) {
    const std::string path = temporary_file("15 tap space\n600 press left\n660 release left\n"
                                            "700 save\n900 rewind 650\n700 press up\n"
                                            "760 release up\n1000 load\n1100 rewind 20\n"
                                            "30 tap space\n");
    EXPECT_EQ(run_checked(path, 2500, true), "");
    unlink(path.c_str());
}

} // namespace
