// The video follows the rules of every output: never an input or another output, a refused start
// changing no file, a failed write ending the run with one line and exit status 1, a pipe or a
// FIFO written in place. And, being named only once whole, an existing file is never left half
// overwritten: it stays as it was until the run ends well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "failure/child.h"
#include "failure/small_disk.h"
#include "session/outputs/video.h"
#include "support/e2e.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;

const std::string old_video = "an older video\n";
const std::string webm_magic = "\x1a\x45\xdf\xa3"; // EBML, the start of a WebM file

std::string script() {
    return failure::data("round_start_game.txt");
}

class VideoOutputs : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!session::video_available()) GTEST_SKIP() << "built without FFmpeg's libraries";
        folder = e2e::temp_path("videos");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        video = folder + "/v.webm";
        e2e::write_file(video, old_video);
    }
    std::string folder, video;
};

// Refused before anything starts: exit status 2, one line, the older video and the other
// outputs as they were, nothing left beside them.
TEST_F(VideoOutputs, ARefusedStartLeavesTheOlderVideoAsItWas) {
    const std::string trace = folder + "/t.jsonl", input = folder + "/in.txt";
    e2e::write_file(trace, "{\"f\":1}\n");
    e2e::write_file(input, "settings nosound\n5 tap space\n");
    const std::string sub = folder + "/sub";
    std::filesystem::create_directories(sub);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"the video over the trace",
         {"--trace", trace, "--video", trace},
         "--video " + trace + ": the same file as --trace " + trace},
        // The command line's outputs are named in one order: the pictures after the video.
        {"a picture over the video",
         {"--video", video, "--snap", "10:" + video},
         "--snap " + video + ": the same file as --video " + video},
        {"the video over its script",
         {"--script", input, "--video", input},
         "--video " + input + ": the same file as --script " + input},
        {"the video into a folder", {"--trace", trace, "--video", sub}, sub + ": is a folder"},
        {"the video where no folder is",
         {"--trace", trace, "--video", folder + "/none/v.webm"},
         folder + "/none/v.webm: cannot be written (No such file or directory)"},
        {"a trace that cannot be made, after the video",
         {"--video", video, "--trace", folder + "/none/t.jsonl"},
         folder + "/none/t.jsonl: cannot be written (No such file or directory)"},
        {"no file name", {"--headless", "--video"}, "option --video needs a value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "50"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = e2e::run(args);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.err, "glouto: " + c.message + "\n") << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(e2e::read_file(video), old_video) << c.what;
        EXPECT_EQ(e2e::read_file(trace), "{\"f\":1}\n") << c.what;
        EXPECT_EQ(failure::hidden_files(folder), std::vector<std::string>{}) << c.what;
    }
}

// A write that fails ends the run through its normal exit with the file and the system's reason,
// exit status 1; the other outputs are whole, and on a disk that fills up the older video is
// still there, whole, with nothing left beside it.
TEST_F(VideoOutputs, AFailedWriteEndsTheRunAndKeepsTheOlderVideo) {
    const std::string trace = e2e::temp_path("t.jsonl"), wav = e2e::temp_path("w.wav");
    const auto r = e2e::run({"--headless", "--frames", "600", "--script", script(), "--video",
                             "/dev/full", "--trace", trace, "--wav", wav});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "glouto: /dev/full: No space left on device\n");
    EXPECT_EQ(r.out, failure::farewell);
    failure::expect_finalised_wav(wav, "the WAV beside the video");
    const auto lines = failure::complete_lines(trace);
    EXPECT_LT(lines.size(), 600u) << "the run left at the failure";

    const std::string place = e2e::temp_path("small"), keep = e2e::temp_path("kept");
    std::filesystem::remove_all(keep);
    const auto small = failure::run_on_tmpfs(
        place, "size=256k",
        {"--headless", "--frames", "20000", "--script", script(), "--video", place + "/v.webm"},
        keep, {{"v.webm", old_video}});
    if (!small) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(small->status, 1);
    EXPECT_EQ(small->err, "glouto: " + place + "/v.webm: No space left on device\n");
    EXPECT_EQ(small->out, failure::farewell);
    EXPECT_EQ(e2e::read_file(keep + "/v.webm"), old_video);
    EXPECT_EQ(failure::hidden_files(keep), std::vector<std::string>{});
}

// A pipe whose reader goes away, and a FIFO nobody empties when the run is asked to stop: each
// written in place, each ending the run with its reason.
TEST_F(VideoOutputs, APipeOrAFifoIsWrittenInPlaceAndItsFailureEndsTheRun) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const std::string err = e2e::temp_path("err.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (!freopen("/dev/null", "r", stdin) || !freopen(err.c_str(), "w", stderr)) _exit(127);
        execl(GLOUTO_BINARY, GLOUTO_BINARY, "--headless", "--frames", "100000", "--video", "-",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string start(4, '\0');
    EXPECT_EQ(read(pipe_fds[0], start.data(), 4), 4);
    EXPECT_EQ(start, webm_magic);
    close(pipe_fds[0]);
    EXPECT_EQ(test_process::wait_child(pid, 60s), 1);
    // Standard output carries the video, so the farewell goes to standard error after the line.
    EXPECT_EQ(e2e::read_file(err), "glouto: -: Broken pipe\nA plus tard, merci.\n");

    const std::string fifo = e2e::temp_path("full.fifo");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    failure::Child child({"--headless", "--video", fifo});
    ASSERT_TRUE(failure::eventually([&] { return child.state() == 'S'; }, 20s));
    child.signal(SIGTERM);
    const bool ended = child.wait(20s);
    close(reader);
    ASSERT_TRUE(ended) << "still waiting to write";
    EXPECT_EQ(child.status(), 1);
    EXPECT_EQ(child.err(), "glouto: " + fifo + ": not written: the run was asked to stop\n");
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

// While the run goes on, the older video is still there as it was; the run's own video takes its
// name when the run ends, stopped by a signal too, whole: a frame for every retrace it ran.
TEST_F(VideoOutputs, TheVideoTakesItsNameOnlyOnceWhole) {
    const std::string trace = e2e::temp_path("t.jsonl");
    failure::Child child({"--headless", "--script", script(), "--video", video, "--trace", trace});
    ASSERT_TRUE(
        failure::eventually([&] { return failure::complete_lines(trace).size() > 300; }, 60s));
    EXPECT_EQ(e2e::read_file(video), old_video) << "the older video changed during the run";
    EXPECT_EQ(failure::hidden_files(folder).size(), 1u) << "the new one is made beside it";
    child.signal(SIGTERM);
    ASSERT_TRUE(child.wait(30s));
    failure::expect_normal_exit(child, "SIGTERM");
    EXPECT_EQ(failure::hidden_files(folder), std::vector<std::string>{});
    const std::string made = e2e::read_file(video);
    ASSERT_GT(made.size(), 4u);
    EXPECT_EQ(made.substr(0, 4), webm_magic);
    const auto r = test_process::run("/usr/bin/ffprobe",
                                     {"-v", "error", "-count_frames", "-select_streams", "v",
                                      "-show_entries", "stream=nb_read_frames", "-of",
                                      "default=noprint_wrappers=1:nokey=1", video},
                                     {}, test_process::limit(60s));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(failure::complete_lines(trace).size()) + "\n");
}

} // namespace
