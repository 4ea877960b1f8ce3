// The files a run reads may be "-", the standard input: a recording played back, a script fed or
// a recording played on from a pipe gives the game its file gives; two inputs cannot both read it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/child.h"
#include "support/e2e.h"
#include "support/process.h"

namespace {

// The program, through the shell, with `file` as its standard input.
test_process::Result fed(const std::vector<std::string>& args, const std::string& file) {
    // The word after the `-c` text becomes `$0`, here the binary, and `file` becomes `$1`. The
    // `shift` drops it, so `"$@"` holds just the program's own arguments, and the quotes keep a
    // path with spaces in one piece. Because of `exec` the program replaces the shell, so the
    // status that comes back is the program's own.
    std::vector<std::string> sh{"-c", "f=$1; shift; exec \"$0\" \"$@\" < \"$f\"", GLOUTO_BINARY,
                                file};
    sh.insert(sh.end(), args.begin(), args.end());
    return test_process::run("/bin/sh", sh, {"BLASTER"},
                             test_process::limit(std::chrono::seconds(60)));
}

TEST(StandardInput, EachInputFileMayBeIt) {
    const std::string recording = failure::data("round_caught_at_the_house.txt");
    const std::string from_file = e2e::temp_path("stdin-file.jsonl");
    const std::string from_pipe = e2e::temp_path("stdin-pipe.jsonl");
    // One recording serves all three options, each run by name first and then through `fed`.
    for (const char* option : {"--play", "--script", "--continue"}) {
        SCOPED_TRACE(option);
        const std::vector<std::string> run{"--headless", "--nosound", "--frames", "400"};
        auto args = run;
        args.insert(args.end(), {option, recording, "--trace", from_file});
        const auto by_name = e2e::run(args);
        ASSERT_EQ(by_name.status, 0) << by_name.err;
        // Start again from the common options, or the named file and its trace would still be
        // among the arguments.
        args = run;
        args.insert(args.end(), {option, "-", "--trace", from_pipe});
        const auto by_pipe = fed(args, recording);
        ASSERT_EQ(by_pipe.status, 0) << by_pipe.err;
        EXPECT_EQ(by_pipe.err, by_name.err);
        EXPECT_EQ(e2e::read_file(from_pipe), e2e::read_file(from_file));
        // Two empty or equally short traces would also compare equal; the count shows that all 400
        // retraces were traced.
        EXPECT_EQ(e2e::read_trace(from_pipe).size(), 400u);
    }
    // A failed ASSERT above returns early and leaves both traces on disk.
    std::remove(from_file.c_str());
    std::remove(from_pipe.c_str());
}

TEST(StandardInput, IsReadOnceAndNamedInItsMessages) {
    const std::string bad = e2e::temp_path("stdin-bad.txt");
    // The unknown event stands on the second line, hence the `:2:` expected below. The two
    // clashing pairs get this input too, yet their message names just the clash.
    e2e::write_file(bad, "20 tap space\n30 jump\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--script", "-", "--play", "-"},
         "glouto: options --script and --play cannot both read the standard input (-)\n"},
        {{"--script", "-", "--continue", "-"},
         "glouto: options --script and --continue cannot both read the standard input (-)\n"},
        {{"--play", "-"}, "glouto: standard input:2: unknown event 'jump'\n"},
    };
    for (const auto& c : cases) {
        // No `--frames` here: a refusal ends the run, and the limit in `fed` bounds one that is
        // not refused.
        std::vector<std::string> args{"--headless", "--nosound"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = fed(args, bad);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // A replay's end, named as the standard input.
    e2e::write_file(bad, "20 tap space\n500 end\n");
    const auto r = fed({"--headless", "--nosound", "--play", "-", "--start-at", "501"}, bad);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "glouto: option --start-at: retrace 501 is past the end of standard input "
                     "(retrace 500)\n");
    std::remove(bad.c_str());
}

} // namespace
