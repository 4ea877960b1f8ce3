// The files a run writes: never an input or another output, unchanged by a refused start, written
// as the run goes so that a crash keeps what came before, and every failed write ending the run
// with the file, the system's reason and exit status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "failure/child.h"
#include "failure/small_disk.h"
#include "session/outputs/video.h"
#include "stress/random_input.h"
#include "support/e2e.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;

// No run of these tests takes a minute.
constexpr std::chrono::milliseconds run_limit = 60s;

const std::string farewell = "A plus tard, merci.\n";
const std::string disk_full = "glouto: /dev/full: No space left on device\n";

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

bool whole_trace_line(const std::string& line) {
    return line.rfind("{\"f\":", 0) == 0 && line.back() == '}' &&
           line.find("\"dac9\":[") != std::string::npos;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

testing::AssertionResult same_bytes(const std::string& got, const std::string& expected);

// An output that is an input, or another output, under any of its names: bad usage, and no
// file is touched.
TEST(Outputs, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
    const std::string input = e2e::temp_path("in.txt"), link = e2e::temp_path("link.txt");
    const std::string fresh = e2e::temp_path("fresh.out"), record = e2e::temp_path("r.txt");
    const std::string text = "settings nosound\n5 tap space\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"a recording over its script",
         {"--script", input, "--record", input},
         "--record " + input + ": the same file as --script " + input},
        {"a recording over what it plays",
         {"--play", input, "--record", input},
         "--record " + input + ": the same file as --play " + input},
        {"a trace over the script",
         {"--script", input, "--trace", input},
         "--trace " + input + ": the same file as --script " + input},
        {"a snapshot over the script",
         {"--snap", "100:" + input, "--script", input},
         "--snap " + input + ": the same file as --script " + input},
        {"a recording through a link to the script",
         {"--script", input, "--record", link},
         "--record " + link + ": the same file as --script " + input},
        {"a trace and a WAV into one new file",
         {"--trace", fresh, "--wav", e2e::temp_path("./fresh.out")},
         "--wav " + e2e::temp_path("./fresh.out") + ": the same file as --trace " + fresh},
        {"two snapshots into one file",
         {"--snap", "5:" + fresh, "--snap", "6:" + fresh},
         "--snap " + fresh + ": the same file as --snap " + fresh},
        {"the trace on standard output and a recording there too",
         {"--trace", "-", "--record", "/dev/stdout"},
         "--trace -: the same file as --record /dev/stdout"},
    };
    for (const Case& c : cases) {
        e2e::write_file(input, text);
        unlink(link.c_str());
        ASSERT_EQ(symlink(input.c_str(), link.c_str()), 0);
        unlink(fresh.c_str());
        std::vector<std::string> args = {"--headless", "--frames", "200"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = e2e::run(args);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.err, "glouto: " + c.message + "\n") << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(e2e::read_file(input), text) << c.what << ": the input was touched";
        EXPECT_FALSE(exists(fresh)) << c.what;
    }
    // The null device takes any number of outputs.
    const auto r = e2e::run({"--headless", "--frames", "20", "--trace", "/dev/null", "--wav",
                             "/dev/null", "--record", "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A write that fails ends the run through its normal exit: one line naming the file and the
// reason, exit status 1, and the other outputs whole.
TEST(Outputs, AFullDeviceEndsTheRunWithItsReason) {
    const std::string trace = e2e::temp_path("t.jsonl"), wav = e2e::temp_path("w.wav"),
                      record = e2e::temp_path("r.txt");
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"the recording", {"--record", "/dev/full", "--trace", trace, "--wav", wav}},
        {"the trace", {"--trace", "/dev/full", "--record", record, "--wav", wav}},
        {"the WAV", {"--wav", "/dev/full", "--trace", trace, "--record", record}},
        {"a snapshot", {"--snap", "40:/dev/full", "--trace", trace, "--wav", wav}},
    };
    for (const Case& c : cases) {
        for (const std::string& f : {trace, wav, record}) unlink(f.c_str());
        std::vector<std::string> args = {"--headless", "--frames", "600", "--script",
                                         failure::data("round_start_game.txt")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = e2e::run(args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, disk_full) << c.what;
        EXPECT_EQ(r.out, farewell) << c.what;
        if (exists(trace)) {
            // Empty when the recording failed on its first line, before retrace 1.
            const auto lines = lines_of(e2e::read_file(trace));
            for (const auto& l : lines) ASSERT_TRUE(whole_trace_line(l)) << c.what;
            EXPECT_LT(lines.size(), 600u) << c.what << ": the run left at the failure";
        }
        if (exists(wav)) failure::expect_finalised_wav(wav, c.what);
        if (exists(record)) {
            const std::string text = e2e::read_file(record);
            EXPECT_EQ(text.rfind("settings ", 0), 0u) << c.what;
            EXPECT_EQ(text.back(), '\n') << c.what;
        }
    }
}

// A disk that fills while the run writes: the run stops there and says why; the outputs on other
// disks are whole.
TEST(Outputs, ADiskFillingUpStopsTheRun) {
    const std::string place = e2e::temp_path("small"), keep = e2e::temp_path("kept");
    const std::string wav = e2e::temp_path("w.wav"), record = e2e::temp_path("r.txt");
    constexpr size_t disk_bytes = 64 * 1024;
    const failure::SmallDisk d = failure::run_on_small_disk(
        place, disk_bytes,
        {"--headless", "--frames", "5000", "--script", failure::data("round_start_game.txt"),
         "--trace", place + "/t.jsonl", "--wav", wav, "--record", record},
        keep);
    const e2e::Result* r = &d.result;
    EXPECT_EQ(r->status, 1);
    EXPECT_EQ(r->err, "glouto: " + place + "/t.jsonl: " + d.reason + "\n");
    EXPECT_EQ(r->out, farewell);
    ASSERT_GT(lines_of(e2e::read_file(d.left + "/t.jsonl")).size(), 20u);
    failure::expect_finalised_wav(wav, "the WAV on another disk");
    EXPECT_EQ(e2e::read_file(record).back(), '\n');
}

// What a run leaves on a disk that filled under it, or at a file-size limit (`ulimit -f`, whose
// signal would kill the program mid-line), is whole and usable: the run stops, says why, and
// exits 1; a recording holds whole lines and replays the game it recorded, a trace holds whole
// lines of that game, a WAV's header claims exactly the samples it holds, the game's own.
TEST(Outputs, AFullDiskOrAFileSizeLimitLeavesEachOutputWhole) {
    const std::string script = e2e::temp_path("random.txt");
    const std::string game_trace = e2e::temp_path("straight.jsonl"),
                      game_wav = e2e::temp_path("straight.wav");
    stress::ScriptShape shape;
    shape.seed = 2718;
    shape.last_frame = 6000;
    shape.mean_gap = 3;
    e2e::write_file(script, stress::random_script(shape));
    const std::vector<std::string> run = {"--headless", "--frames", "6000", "--script", script};
    std::vector<std::string> straight = run;
    straight.insert(straight.end(), {"--trace", game_trace, "--wav", game_wav});
    ASSERT_EQ(e2e::run(straight).status, 0);
    const std::vector<std::string> game = lines_of(e2e::read_file(game_trace));
    const std::string sound = e2e::read_file(game_wav);

    enum class Kind { recording, trace, wav };
    struct Output {
        const char* option;
        const char* name;
        size_t bytes; // what the disk or the limit lets it hold: far less than the run writes
        Kind kind;
    } outputs[] = {
        {"--record", "r.txt", 4096, Kind::recording},
        {"--trace", "t.jsonl", 16384, Kind::trace},
        {"--wav", "w.wav", 16384, Kind::wav},
    };
    int tried = 0;
    for (const bool full_disk : {true, false}) {
        for (const Output& o : outputs) {
            SCOPED_TRACE(std::string(full_disk ? "a full disk: " : "a file-size limit: ") +
                         o.option);
            const std::string place = e2e::temp_path("small" + std::to_string(tried));
            const std::string keep = e2e::temp_path("kept" + std::to_string(tried++));
            const std::string beside = e2e::temp_path("beside" + std::to_string(tried) + ".txt");
            std::vector<std::string> args = run;
            args.insert(args.end(), {o.option, place + "/" + o.name});
            if (o.kind != Kind::recording) args.insert(args.end(), {"--record", beside});
            std::optional<e2e::Result> r;
            std::string left = place, reason = "File too large";
            if (full_disk) {
                r = failure::run_on_tmpfs(place, "size=" + std::to_string(o.bytes), args, keep);
                if (!r) continue; // no tmpfs can be mounted here: the limit stands for it
                left = keep;
                reason = "No space left on device";
            } else {
                std::filesystem::create_directories(place);
                r = failure::run_with_file_size_limit(o.bytes, args);
            }
            EXPECT_EQ(r->status, 1);
            EXPECT_EQ(r->err, "glouto: " + place + "/" + o.name + ": " + reason + "\n");
            EXPECT_EQ(r->out, farewell);
            if (o.kind != Kind::recording) {
                const auto recorded = lines_of(e2e::read_file(beside));
                EXPECT_TRUE(!recorded.empty() &&
                            std::regex_match(recorded.back(), std::regex(R"(\d+ end)")))
                    << "the recording beside it has no end";
            }
            const std::string path = left + "/" + o.name, text = e2e::read_file(path);
            EXPECT_LE(text.size(), o.bytes);
            if (text.size() <= o.bytes / 2) {
                ADD_FAILURE() << "the output stopped long before the limit";
                continue;
            }
            if (o.kind == Kind::wav) {
                failure::expect_finalised_wav(path, o.option);
                EXPECT_TRUE(same_bytes(text.substr(44), sound.substr(44, text.size() - 44)));
                continue;
            }
            if (text.back() != '\n') {
                ADD_FAILURE() << "half a line: " << text.substr(text.rfind('\n') + 1);
                continue;
            }
            if (o.kind == Kind::trace) {
                const auto lines = lines_of(text);
                EXPECT_EQ(lines,
                          std::vector<std::string>(game.begin(), game.begin() + lines.size()));
                continue;
            }
            // The recording replays the game up to the retrace before its last line's (whose
            // other events may have been cut).
            const std::string last = lines_of(text).back();
            const unsigned long upto = std::stoul(last.substr(0, last.find(' '))) - 1;
            const std::string again = e2e::temp_path("again.jsonl");
            const auto played = e2e::run(
                {"--headless", "--frames", std::to_string(upto), "--play", path, "--trace", again});
            ASSERT_EQ(played.status, 0) << played.err;
            EXPECT_EQ(lines_of(e2e::read_file(again)),
                      std::vector<std::string>(game.begin(), game.begin() + upto));
        }
    }
}

// When one output cannot be made, the start is refused and no file changes: the ones made before
// it are not emptied, and nothing is left beside them.
TEST(Outputs, ARefusedStartChangesNoFile) {
    const std::string folder = e2e::temp_path("out");
    std::filesystem::create_directories(folder);
    const std::string record = folder + "/r.txt", trace = folder + "/t.jsonl";
    const std::string full = e2e::temp_path("no_inodes"), keep = e2e::temp_path("kept");
    const std::vector<std::string> args = {"--headless", "--frames", "50",
                                           "--record",   record,     "--trace",
                                           trace,        "--wav",    full + "/w.wav"};
    e2e::write_file(record, "1 press a\n");
    e2e::write_file(trace, "{\"f\":1}\n");
    auto r = failure::run_on_tmpfs(full, "nr_inodes=1", args, keep);
    std::string reason = "No space left on device";
    if (!r) {
        // A folder that takes no new file instead of a disk out of inodes, for a user whom
        // permissions bind.
        std::filesystem::create_directories(full);
        for (const std::string& f : {folder, record, trace, full}) e2e::hand_over(f);
        chmod(full.c_str(), 0500);
        r = e2e::run_unprivileged(args);
        chmod(full.c_str(), 0700);
        reason = "Permission denied";
    }
    EXPECT_EQ(r->status, 2);
    EXPECT_EQ(r->err, "glouto: " + full + "/w.wav: cannot be written (" + reason + ")\n");
    EXPECT_EQ(e2e::read_file(record), "1 press a\n");
    EXPECT_EQ(e2e::read_file(trace), "{\"f\":1}\n");
    EXPECT_EQ(failure::hidden_files(folder), std::vector<std::string>{});
}

// Killed at any moment, a run leaves a recording of whole lines that plays back the same game up
// to its last line, a trace of whole lines but possibly the last, and a WAV whose header is
// within a second of its samples.
TEST(Outputs, AKilledRunKeepsWhatItWrote) {
    const std::string script = e2e::temp_path("random.txt"), record = e2e::temp_path("r.txt");
    const std::string trace = e2e::temp_path("t.jsonl"), wav = e2e::temp_path("w.wav");
    const std::string again = e2e::temp_path("again.jsonl");
    stress::ScriptShape shape;
    shape.seed = 4242;
    shape.last_frame = 400000;
    shape.mean_gap = 6;
    e2e::write_file(script, stress::random_script(shape));
    for (const uint32_t lines_before_kill : {3000u, 11000u}) {
        failure::Child child({"--headless", "--frames", "400000", "--script", script, "--record",
                              record, "--trace", trace, "--wav", wav});
        ASSERT_TRUE(failure::eventually(
            [&] { return failure::complete_lines(trace).size() >= lines_before_kill; }, 60s));
        child.signal(SIGKILL);
        ASSERT_TRUE(child.wait(10s));
        ASSERT_EQ(child.status(), 128 + SIGKILL);

        const std::string recorded = e2e::read_file(record);
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(recorded.back(), '\n') << "half a line";
        const auto kept = lines_of(e2e::read_file(trace));
        for (size_t i = 0; i + 1 < kept.size(); ++i) ASSERT_TRUE(whole_trace_line(kept[i])) << i;

        const std::string wav_bytes = e2e::read_file(wav);
        ASSERT_GE(wav_bytes.size(), 44u);
        const uint64_t samples = wav_bytes.size() - 44, claimed = le32(wav_bytes, 40);
        EXPECT_LE(claimed, samples);
        EXPECT_LE(samples - claimed, 8000u + 256u) << "more than a second of sound unclaimed";
        EXPECT_EQ(le32(wav_bytes, 4), claimed + 36);

        // The recording replays the same game up to the last retrace the trace has whole.
        const uint32_t upto = static_cast<uint32_t>(kept.size() - 1);
        const auto r = e2e::run(
            {"--headless", "--frames", std::to_string(upto), "--play", record, "--trace", again});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto replayed = lines_of(e2e::read_file(again));
        ASSERT_EQ(replayed.size(), upto);
        for (uint32_t i = 0; i < upto; ++i) ASSERT_EQ(replayed[i], kept[i]) << "retrace " << i + 1;
    }
}

// A closed terminal leaves like an interrupt: the farewell, status 0, every output whole.
TEST(Outputs, HangingUpLeavesThroughTheNormalExit) {
    const std::string trace = e2e::temp_path("t.jsonl"), wav = e2e::temp_path("w.wav");
    failure::Child child({"--headless", "--trace", trace, "--wav", wav});
    ASSERT_TRUE(
        failure::eventually([&] { return failure::complete_lines(trace).size() > 2000; }, 60s));
    child.signal(SIGHUP);
    ASSERT_TRUE(child.wait(20s));
    failure::expect_normal_exit(child, "SIGHUP");
    failure::expect_finalised_wav(wav, "SIGHUP");
    for (const auto& l : lines_of(e2e::read_file(trace))) ASSERT_TRUE(whole_trace_line(l));
}

// A trace into a pipe whose reader goes away ends the run with the pipe's reason; the other
// outputs are whole.
TEST(Outputs, APipeWhoseReaderLeavesEndsTheRun) {
    const std::string wav = e2e::temp_path("w.wav"), err = e2e::temp_path("err.txt");
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (!freopen("/dev/null", "r", stdin) || !freopen(err.c_str(), "w", stderr)) _exit(127);
        execl(GLOUTO_BINARY, GLOUTO_BINARY, "--headless", "--frames", "100000", "--trace", "-",
              "--wav", wav.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    char c = 0;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
    }
    close(pipe_fds[0]); // like head -1
    EXPECT_EQ(test_process::wait_child(pid, run_limit), 1);
    // The farewell goes to standard error, as the trace was on standard output.
    EXPECT_EQ(e2e::read_file(err), "glouto: -: Broken pipe\n" + farewell);
    failure::expect_finalised_wav(wav, "the WAV beside the pipe");
}

// An output that waits because nobody empties it (a FIFO whose reader reads nothing) does not
// hold back a stop: the run leaves, saying that output was not written whole.
TEST(Outputs, AnOutputNobodyEmptiesDoesNotHoldBackAStop) {
    const std::string fifo = e2e::temp_path("full.fifo"), wav = e2e::temp_path("w.wav");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    failure::Child child({"--headless", "--trace", fifo, "--wav", wav});
    // Headless the program never sleeps but in the write the full FIFO holds.
    ASSERT_TRUE(failure::eventually([&] { return child.state() == 'S'; }, 20s));
    child.signal(SIGTERM);
    const bool ended = child.wait(20s);
    close(reader);
    ASSERT_TRUE(ended) << "still waiting to write";
    EXPECT_EQ(child.status(), 1);
    EXPECT_EQ(child.out(), farewell);
    EXPECT_EQ(child.err(), "glouto: " + fifo + ": not written: the run was asked to stop\n");
    failure::expect_finalised_wav(wav, "the WAV beside the FIFO");
}

// The same bytes, or where they first differ (an output can be megabytes long).
testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
    const auto parted = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    if (parted.first == got.end() && parted.second == expected.end())
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << got.size() << " bytes where " << expected.size() << " were expected, parting at byte "
           << (parted.first - got.begin());
}

// Runs the program from bash, its standard output sent on as `redirect` says ("> FILE",
// "| cat > FILE"), as a user's shell would; the exit status is the program's.
e2e::Result run_in_shell(const std::vector<std::string>& args, const std::string& redirect,
                         const std::string& program = GLOUTO_BINARY) {
    std::vector<std::string> shell = {"-c", "set -o pipefail; \"$0\" \"$@\" " + redirect, program};
    shell.insert(shell.end(), args.begin(), args.end());
    const auto r = test_process::run("/bin/bash", shell, {}, test_process::limit(run_limit));
    EXPECT_FALSE(r.timed_out);
    return {r.status, r.out, r.err};
}

// The stream cases: an output on standard output is all that is written there, the same bytes
// as the same run writes into a file (a WAV into a pipe aside, whose header cannot be made true
// at the end), and the farewell goes to standard error instead. A recording so written plays.
TEST(Outputs, AnOutputOnStandardOutputIsAllThatIsWrittenThere) {
    enum class Kind { trace, recording, wav, wav_in_pipe, video, picture };
    const std::string script = std::string(GLOUTO_TEST_DATA) + "/round_start_game.txt";
    const std::string out = e2e::temp_path("out"), file = e2e::temp_path("file");
    const std::vector<std::string> run = {"--headless", "--frames", "700", "--script", script};
    struct Case {
        const char* what;
        std::vector<std::string> on_stdout, into_file;
        std::string redirect;
        Kind kind;
    } cases[] = {
        {"a trace on -", {"--trace", "-"}, {"--trace", file}, "> " + out, Kind::trace},
        {"a trace on /dev/stdout",
         {"--trace", "/dev/stdout"},
         {"--trace", file},
         "> " + out,
         Kind::trace},
        {"a trace on - into a pipe",
         {"--trace", "-"},
         {"--trace", file},
         "| cat > " + out,
         Kind::trace},
        {"a recording on -", {"--record", "-"}, {"--record", file}, "> " + out, Kind::recording},
        {"a recording into the file standard output is",
         {"--record", out},
         {"--record", file},
         "> " + out,
         Kind::recording},
        {"a WAV on -", {"--wav", "-"}, {"--wav", file}, "> " + out, Kind::wav},
        {"a WAV on - into a pipe",
         {"--wav", "-"},
         {"--wav", file},
         "| cat > " + out,
         Kind::wav_in_pipe},
        {"a video on -", {"--video", "-"}, {"--video", file}, "> " + out, Kind::video},
        {"a snapshot on -",
         {"--snap", "650:-"},
         {"--snap", "650:" + file},
         "> " + out,
         Kind::picture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kind == Kind::video && !session::video_available()) continue;
        std::vector<std::string> args = run;
        args.insert(args.end(), c.into_file.begin(), c.into_file.end());
        const auto into_file = e2e::run(args);
        ASSERT_EQ(into_file.status, 0) << into_file.err;
        EXPECT_EQ(into_file.out, farewell) << "standard output free: the farewell stays there";
        EXPECT_EQ(into_file.err, "");
        args = run;
        args.insert(args.end(), c.on_stdout.begin(), c.on_stdout.end());
        const auto on_stdout = run_in_shell(args, c.redirect);
        ASSERT_EQ(on_stdout.status, 0) << on_stdout.err;
        EXPECT_EQ(on_stdout.err, farewell);
        const std::string expected = e2e::read_file(file), got = e2e::read_file(out);
        ASSERT_GT(expected.size(), 44u);
        if (c.kind != Kind::wav_in_pipe) {
            EXPECT_TRUE(same_bytes(got, expected));
        } else {
            // One header claiming the most there can be, then every sample.
            ASSERT_EQ(got.size(), expected.size());
            EXPECT_TRUE(same_bytes(got.substr(8, 32), expected.substr(8, 32))) << "the format";
            EXPECT_GE(le32(got, 40), got.size() - 44) << "the data's size";
            EXPECT_TRUE(same_bytes(got.substr(44), expected.substr(44))) << "the samples";
        }
        if (c.kind == Kind::trace) {
            const auto lines = lines_of(got);
            ASSERT_EQ(lines.size(), 700u);
            for (size_t i = 0; i < lines.size(); ++i)
                ASSERT_TRUE(whole_trace_line(lines[i])) << "line " << i + 1;
        }
        if (c.kind == Kind::recording) {
            const auto played = e2e::run({"--headless", "--frames", "700", "--play", out});
            EXPECT_EQ(played.status, 0) << played.err;
        }
    }
    // The null device carries nothing: with standard output there too, the farewell goes there.
    const auto r =
        run_in_shell({"--headless", "--frames", "5", "--wav", "/dev/null"}, "> /dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// What the programs print on standard output and end with (help, version, the kept games, a
// verdict), into a full device: one line saying so, and exit status 1.
TEST(Outputs, PrintingIntoAFullDeviceFails) {
    const std::string full = "glouto: standard output: No space left on device\n";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {GLOUTO_BINARY, {"--help"}, full},
        {GLOUTO_BINARY, {"--version"}, full},
        {GLOUTO_BINARY, {"--scores"}, full},
        {GLOUTO_BINARY, {"--verify", failure::data("round_start_game.txt")}, full},
#ifdef GLOUTO_BOARD_BINARY
        {GLOUTO_BOARD_BINARY, {"--help"}, "glouto-board" + full.substr(6)},
        {GLOUTO_BOARD_BINARY, {"--version"}, "glouto-board" + full.substr(6)},
#endif
    };
    for (const Case& c : cases) {
        const auto r = run_in_shell(c.args, "> /dev/full", c.program);
        EXPECT_EQ(r.status, 1) << c.program << " " << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.program << " " << c.args[0];
    }
}

// A verdict is written whole or not at all: cut short by a file-size limit, it is taken back
// from the file standard output is, which holds no half line.
TEST(Outputs, AVerdictCutShortIsTakenBack) {
    const std::string recording = failure::data("verify_two_games.txt");
    const auto whole = e2e::run({"--verify", recording});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const size_t limit = whole.out.size() / 2;
    const auto r = failure::run_with_file_size_limit(limit, {"--verify", recording});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "glouto: standard output: File too large\n");
    EXPECT_EQ(r.out, "");
}

// A folder that takes no new file, holding an output file that may be written: that file is
// written in place. Permissions do not hold back root, so the run is made as a user they bind.
TEST(Outputs, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    const std::string folder = e2e::temp_path("closed"), trace = folder + "/t.jsonl";
    std::filesystem::create_directories(folder);
    e2e::write_file(trace, "old\n");
    e2e::hand_over(folder);
    e2e::hand_over(trace);
    chmod(folder.c_str(), 0500);
    const auto r = e2e::run_unprivileged({"--headless", "--frames", "5", "--trace", trace});
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(e2e::read_file(trace)).size(), 5u);
}

// A snapshot whose retrace the run never reaches (the player left before) is said so at the end,
// with exit status 1, and no file is made.
TEST(Outputs, ASnapshotNeverReachedFailsTheRun) {
    const std::string script = e2e::temp_path("leave.txt"), snap = e2e::temp_path("late.png");
    e2e::write_file(script, "30 tap escape\n");
    const auto r = e2e::run({"--headless", "--script", script, "--snap", "5000:" + snap});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, farewell);
    EXPECT_EQ(r.err, "glouto: " + snap + ": not written: the run ended before retrace 5000\n");
    EXPECT_FALSE(exists(snap));
}

// An existing output keeps its place when it is a link: the file it leads to gets the output,
// and the link stays.
TEST(Outputs, AnOutputNamedThroughALinkReplacesWhatTheLinkLeadsTo) {
    const std::string target = e2e::temp_path("target.jsonl"), link = e2e::temp_path("l.jsonl");
    const std::string dangling = e2e::temp_path("d.jsonl"), later = e2e::temp_path("later.jsonl");
    e2e::write_file(target, "old\n");
    unlink(link.c_str());
    unlink(dangling.c_str());
    unlink(later.c_str());
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink(later.c_str(), dangling.c_str()), 0);
    const auto r = e2e::run({"--headless", "--frames", "5", "--trace", link, "--record", dangling});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(lines_of(e2e::read_file(target)).size(), 5u);
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(e2e::read_file(later).rfind("settings ", 0), 0u);
}

} // namespace
