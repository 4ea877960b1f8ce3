// FFmpeg's libraries are loaded only when a video is asked for: the program is not linked to
// them, and when they cannot be loaded --video says so in one line, exit 2, before anything
// starts. GLOUTO_FFMPEG_DIR, the folder to load them from, stands for a system without them (or
// with broken ones); pointed at the real ones it writes the video as usual.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
}

#include "session/outputs/video.h"
#include "support/e2e.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;

const std::string util = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
const std::string codec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
const std::string format = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
const std::string refusal =
    "glouto: option --video: not available: FFmpeg's libraries could not be loaded (";

// Where the loader finds the system's library of this soname.
std::string system_library(const std::string& soname) {
    void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return "";
    link_map* map = nullptr;
    const std::string path = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map->l_name : "";
    dlclose(handle);
    return path;
}

// A folder holding links to the system's libraries of these sonames, and a file that is no
// library under the name `broken`, if any.
std::string library_folder(const std::string& name, const std::vector<std::string>& linked,
                           const std::string& broken = "") {
    const std::string folder = e2e::temp_path(name);
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const auto& soname : linked) {
        const std::string target = system_library(soname);
        EXPECT_NE(target, "") << soname;
        EXPECT_EQ(symlink(target.c_str(), (folder + "/" + soname).c_str()), 0) << soname;
    }
    if (!broken.empty()) e2e::write_file(folder + "/" + broken, "not a library\n");
    return folder;
}

class VideoLibraries : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!session::video_available()) GTEST_SKIP() << "FFmpeg's libraries are not installed";
    }
};

TEST_F(VideoLibraries, TheProgramIsNotLinkedToThem) {
    const auto r = test_process::run("/usr/bin/ldd", {GLOUTO_BINARY}, {}, test_process::limit(60s));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("libav"), std::string::npos) << r.out;
}

// Each library missing or broken in turn: one line naming it, exit 2, no video and no game.
TEST_F(VideoLibraries, WhenOneCannotBeLoadedTheOptionSaysSoAndNothingStarts) {
    const struct {
        const char* what;
        std::vector<std::string> linked;
        std::string broken, named;
    } cases[] = {
        {"none", {}, "", util},
        {"libavutil broken", {}, util, util},
        {"no libavcodec", {util}, "", codec},
        {"no libavformat", {util, codec}, "", format},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = library_folder("libs" + std::to_string(n++), c.linked, c.broken);
        const std::string video = folder + "/none.webm";
        const auto r = e2e::run({"--headless", "--frames", "10", "--video", video},
                                {"GLOUTO_FFMPEG_DIR=" + folder});
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.err.rfind(refusal + folder + "/" + c.named + ": ", 0), 0) << c.what << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": not one line: " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_NE(access(video.c_str(), F_OK), 0) << c.what;
    }
}

TEST_F(VideoLibraries, FromTheFolderGivenTheVideoIsWritten) {
    const std::string folder = library_folder("libs", {util, codec, format});
    const std::string video = e2e::temp_path("given.webm");
    const auto r = e2e::run({"--headless", "--frames", "70", "--video", video},
                            {"GLOUTO_FFMPEG_DIR=" + folder});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(video.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
}

} // namespace
