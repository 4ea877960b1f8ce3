// Malformed and hostile command lines and scripts: one line on stderr naming the option, the file
// and the line, exit status 2, and nothing started: no output file created, no farewell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

// F_OK asks for presence alone, so a folder counts as well as a file, whatever its permissions.
bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Writes the text as a script and hands back its path, which the cases need twice: as the argument
// and inside the expected message. The text is a std::string so that NUL bytes can be part of it.
std::string script_file(const std::string& name, const std::string& text) {
    const std::string path = e2e::temp_path(name);
    e2e::write_file(path, text);
    return path;
}

// One refused command line. The label goes into each failure report, since a whole table of cases
// runs inside one test; the args are added after the common ones that expect_refused puts first.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message; // the whole of stderr
};

// Each case runs with a trace, a record and a WAV file asked for: none may appear.
void expect_refused(const Case& c) {
    // A file left by an earlier case would look like one created by this run, so all three are
    // removed first. A failing unlink just means there was nothing to remove.
    const std::string trace = e2e::temp_path("t.jsonl"), record = e2e::temp_path("r.txt"),
                      wav = e2e::temp_path("w.wav");
    for (const std::string& f : {trace, record, wav}) unlink(f.c_str());
    // Ten headless frames are the base of each run. A case that passes --frames itself therefore
    // gives the option a second time, and the snapshot test relies on the 10 in its expected
    // message.
    std::vector<std::string> args = {"--headless", "--frames", "10"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A case with its own --trace gets none of the three standard outputs, so that its options
    // stand as written and the expected complaint is about them. The search is for the exact word
    // --trace; the joined form --trace=FILE would not be found.
    if (std::find(c.args.begin(), c.args.end(), "--trace") == c.args.end())
        args.insert(args.end(), {"--trace", trace, "--record", record, "--wav", wav});
    const auto r = e2e::run(args);
    EXPECT_EQ(r.status, 2) << c.what;
    // Compares the whole of stderr, so a second complaint or a stray warning fails the case just
    // as a wrong text does.
    EXPECT_EQ(r.err, c.message) << c.what;
    EXPECT_EQ(r.out, "") << c.what << ": no farewell";
    for (const std::string& f : {trace, record, wav})
        EXPECT_FALSE(exists(f)) << c.what << ": " << f << " was created";
}

TEST(BadUsage, HostileScriptsAreRefusedByFileAndLine) {
    std::string garbage;
    // A fixed pattern rather than random bytes, so the expected message can be spelled out. Modulo
    // 256 each step goes down by 17: 13, 252, 235, 218 and so on. The first byte is a carriage
    // return, and the quoted word is the 28 bytes after it, \xFC up to '1', ended by a space (32).
    // The first newline comes at index 211, well inside the 4096-byte line limit, so the complaint
    // is about the frame and not the length.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    // The line is well formed up to its key, so the expected complaint about length, rather than
    // about an unknown key, shows that the limit is applied before the key is looked at.
    const std::string huge_line = "1 press " + std::string(10 * 1024 * 1024, 'a') + "\n";
    const std::string s_garbage = script_file("garbage.txt", garbage);
    // The explicit length is needed because a string built from a bare literal would stop at the
    // NUL. It must match the bytes: 9 up to the 'a', then the NUL, 'b' and the newline make 12.
    const std::string s_nul = script_file("nul.txt", std::string("5 press a\0b\n", 12));
    const std::string s_nul_verb = script_file("nulverb.txt", std::string("5 pr\0ss a\n", 10));
    const std::string s_huge = script_file("huge.txt", huge_line);
    // This is 2 to the power 32, one above the largest frame; cut to 32 bits it would turn into 0.
    const std::string s_big_frame = script_file("bigframe.txt", "4294967296 press a\n");
    // The value is just 1, but it is written with eleven digits, one more than 4294967295 has, and
    // is refused for that.
    const std::string s_long_frame = script_file("longframe.txt", "00000000001 press a\n");
    const std::string s_negative = script_file("negative.txt", "# start\n-5 press a\n");
    const std::string s_zero = script_file("zero.txt", "0 press a\n");
    const std::string s_decreasing =
        script_file("decreasing.txt", "10 press a\n10 release a\n9 press b\n");
    const std::string s_unknown_key = script_file("key.txt", "3 tap Space\n");
    // The bytes are the terminal sequence that clears the screen. The message must show the escape
    // byte as the text \x1B, so that printing the error does not act on the user's terminal.
    const std::string s_escape_key = script_file("esc.txt", "3 tap \x1b[2J\n");
    const std::string s_unknown_verb = script_file("verb.txt", "\n\n3 hit a\n");
    const std::string s_stick = script_file("stick.txt", "3 stick 0 100\n");
    // One past the 16-bit maximum: cut to 16 bits, 65536 would become 0, which is itself out of
    // range.
    const std::string s_stick_big = script_file("stickbig.txt", "3 stick 100 65536\n");
    const std::string s_button = script_file("button.txt", "3 button pressed\n");
    // A tap is a press with its release one frame later, and after 4294967295 no frame number is
    // left for the release.
    const std::string s_tap_last = script_file("taplast.txt", "4294967295 tap a\n");
    const std::string s_words = script_file("words.txt", "3 press a b\n");
    const std::string s_frame_only = script_file("frameonly.txt", "3\n");
    const std::string folder = e2e::temp_path("a_folder");
    mkdir(folder.c_str(), 0700);
    // Paths are spliced into the messages because they come from temp_path. The last two cases
    // differ in where they fail: the missing file cannot be opened, while /proc/self/mem opens on
    // Linux but gives an input/output error when read from address 0, so the read itself has to be
    // checked.
    const Case cases[] = {
        {"binary garbage",
         {"--script", s_garbage},
         "glouto: " + s_garbage +
             ":1: frame "
             "'\\xFC\\xEB\\xDA\\xC9\\xB8\\xA7\\x96\\x85tcRA0\\x1F\\x0E\\xFD\\xEC\\xDB\\xCA"
             "\\xB9\\xA8\\x97\\x86udSB1' is not a number from 1 to 4294967295\n"},
        {"a NUL byte in a key",
         {"--script", s_nul},
         "glouto: " + s_nul + ":1: unknown key 'a\\x00b'\n"},
        {"a NUL byte in an event",
         {"--play", s_nul_verb},
         "glouto: " + s_nul_verb + ":1: unknown event 'pr\\x00ss'\n"},
        {"a 10 MB line: refused at its first overlong stretch",
         {"--script", s_huge},
         "glouto: " + s_huge + ":1: line longer than 4096 bytes\n"},
        {"a frame past 32 bits",
         {"--script", s_big_frame},
         "glouto: " + s_big_frame +
             ":1: frame '4294967296' is not a number from 1 to 4294967295\n"},
        {"a frame of eleven digits",
         {"--script", s_long_frame},
         "glouto: " + s_long_frame +
             ":1: frame '00000000001' is not a number from 1 to 4294967295\n"},
        {"a negative frame",
         {"--script", s_negative},
         "glouto: " + s_negative + ":2: frame '-5' is not a number from 1 to 4294967295\n"},
        {"frame 0",
         {"--script", s_zero},
         "glouto: " + s_zero + ":1: frame '0' is not a number from 1 to 4294967295\n"},
        {"decreasing frames",
         {"--script", s_decreasing},
         "glouto: " + s_decreasing + ":3: frames must not decrease\n"},
        {"a key name in capitals",
         {"--script", s_unknown_key},
         "glouto: " + s_unknown_key + ":1: unknown key 'Space'\n"},
        {"a terminal escape as key",
         {"--script", s_escape_key},
         "glouto: " + s_escape_key + ":1: unknown key '\\x1B[2J'\n"},
        {"an unknown event",
         {"--script", s_unknown_verb},
         "glouto: " + s_unknown_verb + ":3: unknown event 'hit'\n"},
        {"a stick count of 0",
         {"--script", s_stick},
         "glouto: " + s_stick + ":1: stick takes two counts from 1 to 65535, or 'off'\n"},
        {"a stick count past 16 bits",
         {"--script", s_stick_big},
         "glouto: " + s_stick_big + ":1: stick takes two counts from 1 to 65535, or 'off'\n"},
        {"a button neither down nor up",
         {"--script", s_button},
         "glouto: " + s_button + ":1: button takes 'down' or 'up'\n"},
        {"a tap at the last frame",
         {"--script", s_tap_last},
         "glouto: " + s_tap_last + ":1: tap at the last frame has no frame to release in\n"},
        {"two keys",
         {"--script", s_words},
         "glouto: " + s_words + ":1: press takes one key name\n"},
        {"a frame alone",
         {"--script", s_frame_only},
         "glouto: " + s_frame_only + ":1: missing event after the frame\n"},
        {"a folder as script",
         {"--script", folder},
         "glouto: " + folder + ": is a folder, not a script\n"},
        {"a folder to play",
         {"--play", folder},
         "glouto: " + folder + ": is a folder, not a script\n"},
        {"a file that is not there",
         {"--script", folder + "/none.txt"},
         "glouto: " + folder + "/none.txt: cannot be read (No such file or directory)\n"},
        {"a file whose reading fails",
         {"--script", "/proc/self/mem"},
         "glouto: /proc/self/mem: cannot be read (Input/output error)\n"},
    };
    for (const Case& c : cases) expect_refused(c);
}

// Time travel that cannot be: refused before anything starts, by file and line.
TEST(BadUsage, ImpossibleTimeTravelIsRefusedByFileAndLine) {
    // The rewind is on frame 200 although the run is limited to 10 frames, so the refusal must
    // come from checking the script as a whole beforehand, not from reaching the line.
    const std::string s_forward = script_file("forward.txt", "20 tap space\n200 rewind 300\n");
    // The boundary case: the target must be strictly below the rewind's own frame, so 200 from 200
    // is refused like 300 is.
    const std::string s_same = script_file("same.txt", "200 rewind 200\n");
    const std::string s_zero = script_file("zero.txt", "200 rewind 0\n");
    const std::string s_unsaved = script_file("unsaved.txt", "20 tap space\n50 load\n");
    // The save would be in order in a script; what makes it wrong is that the file is given to
    // --play.
    const std::string s_replay = script_file("replay.txt", "20 tap space\n100 save\n");
    // After a rewind the order of frames is measured from its target: 90 is refused against 100,
    // not against the 200 of the line before.
    const std::string s_past = script_file("past.txt", "200 rewind 100\n90 press a\n");
    // Four of these files are passed with --script and fail on their contents, each with a message
    // of its own; the fifth goes through --play.
    const Case cases[] = {
        {"a rewind to a later retrace",
         {"--script", s_forward},
         "glouto: " + s_forward +
             ":2: rewind 300 at frame 200: a rewind goes back to a retrace before its own\n"},
        {"a rewind to its own retrace",
         {"--script", s_same},
         "glouto: " + s_same +
             ":1: rewind 200 at frame 200: a rewind goes back to a retrace before its own\n"},
        {"a rewind to retrace 0",
         {"--script", s_zero},
         "glouto: " + s_zero +
             ":1: rewind 0: retraces count from 1, the earliest a rewind reaches\n"},
        {"a load with nothing saved",
         {"--script", s_unsaved},
         "glouto: " + s_unsaved + ":2: load at frame 50: nothing was saved before it\n"},
        {"an event before the retrace a rewind went back to",
         {"--script", s_past},
         "glouto: " + s_past + ":2: frames after the rewind to 100 must come after it\n"},
        {"time travel in a replay",
         {"--play", s_replay},
         "glouto: " + s_replay +
             ":2: rewind, save and load belong in a --script; a replay plays its recording "
             "straight\n"},
    };
    for (const Case& c : cases) expect_refused(c);
}

// Watching and playing on from a recording: where to start and what to play on from.
TEST(BadUsage, AReplayToStartInOrPlayOnFromMustBeThere) {
    // The end line fixes the recording's length at 500, so 501 is the first retrace that
    // --start-at has to refuse.
    const std::string ended = script_file("ended.txt", "20 tap space\n500 end\n");
    // Without an end line the last event sets the length. The tap at 20 releases at 21, so the
    // recording ends at 21 and 22 is the first retrace past it.
    const std::string unended = script_file("unended.txt", "20 tap space\n");
    const std::string broken = script_file("broken.txt", "20 tap space\n30 jump\n");
    // Refused through --continue with the same words as through --play, since both replay their
    // file.
    const std::string travels = script_file("travels.txt", "20 tap space\n100 rewind 50\n");
    // The last case brings its own --trace, so expect_refused adds no outputs to it. The word
    // after --continue must be seen as an option and not taken as a file name.
    const Case cases[] = {
        {"--start-at past the recording's end",
         {"--play", ended, "--start-at", "501"},
         "glouto: option --start-at: retrace 501 is past the end of " + ended + " (retrace 500)\n"},
        {"--start-at past the last event of a recording without an end line",
         {"--play", unended, "--start-at", "22"},
         "glouto: option --start-at: retrace 22 is past the end of " + unended + " (retrace 21)\n"},
        {"--start-at without --play",
         {"--start-at", "5"},
         "glouto: option --start-at needs --play FILE: it is the retrace of the replay to start "
         "at\n"},
        {"--start-at 0",
         {"--play", ended, "--start-at", "0"},
         "glouto: option --start-at: '0' is not a number from 1 to 4294967295\n"},
        {"--start-at not a number",
         {"--play", ended, "--start-at", "12s"},
         "glouto: option --start-at: '12s' is not a number from 1 to 4294967295\n"},
        {"--continue and --play",
         {"--play", ended, "--continue", ended},
         "glouto: options --continue and --play do not go together (--continue replays its "
         "file)\n"},
        {"--continue of a malformed file",
         {"--continue", broken},
         "glouto: " + broken + ":2: unknown event 'jump'\n"},
        {"--continue of a missing file",
         {"--continue", ended + ".gone"},
         "glouto: " + ended + ".gone: cannot be read (No such file or directory)\n"},
        {"--continue of a file that travels",
         {"--continue", travels},
         "glouto: " + travels +
             ":2: rewind, save and load belong in a --script; a replay plays its recording "
             "straight\n"},
        {"--continue without its file",
         {"--continue", "--trace", "t.jsonl"},
         "glouto: option --continue needs a value, not '--trace' (values never begin with --)\n"},
    };
    for (const Case& c : cases) expect_refused(c);
}

TEST(BadUsage, HostileOptionsAreRefusedByName) {
    const std::string folder = e2e::temp_path("out_folder");
    mkdir(folder.c_str(), 0700);
    // A path that can be written, paired below with a second output that cannot. It shows whether
    // a good file is created before a later one is refused.
    const std::string ok_trace = e2e::temp_path("ok.jsonl");
    // The numeric cases sit just outside their ranges: 0 and 4294967296 for frames, 0 and 17 for a
    // scale of 1 to 16. Values are given both as a separate word and joined with an equals sign,
    // and an empty joined value has its own message. A control byte in the card settings is
    // expected back as visible text, as in the scripts.
    const Case cases[] = {
        {"negative frames",
         {"--frames", "-5"},
         "glouto: option --frames: '-5' is not a number from 1 to 4294967295\n"},
        {"frames 0",
         {"--frames", "0"},
         "glouto: option --frames: '0' is not a number from 1 to 4294967295\n"},
        {"frames past 32 bits",
         {"--frames", "4294967296"},
         "glouto: option --frames: '4294967296' is not a number from 1 to 4294967295\n"},
        {"frames in hex",
         {"--frames=0x10"},
         "glouto: option --frames: '0x10' is not a number from 1 to 4294967295\n"},
        {"frames empty", {"--frames="}, "glouto: option --frames needs a value\n"},
        {"scale 0", {"--scale", "0"}, "glouto: option --scale: '0' is not a number from 1 to 16\n"},
        {"scale 17",
         {"--scale", "17"},
         "glouto: option --scale: '17' is not a number from 1 to 16\n"},
        {"a value for a flag", {"--headless=yes"}, "glouto: option --headless takes no value\n"},
        {"an unknown option", {"--turbo"}, "glouto: unknown option --turbo (see --help)\n"},
        {"an option where a value belongs",
         {"--trace", "--headless", "--frames", "5"},
         "glouto: option --trace needs a value, not '--headless' (values never begin with --)\n"},
        {"a word that is no option",
         {"fullscreen"},
         "glouto: unexpected word 'fullscreen' (options begin with --; see --help)\n"},
        {"a second word after q",
         {"q", "quiet"},
         "glouto: unexpected word 'quiet' (options begin with --; see --help)\n"},
        {"a snapshot without a file",
         {"--snap", "12"},
         "glouto: option --snap: '12' is not N:FILE\n"},
        {"a snapshot at frame 0",
         {"--snap", "0:x.png"},
         "glouto: option --snap: '0' is not a number from 1 to 4294967295\n"},
        {"card settings without a channel",
         {"--card", "A220 I5"},
         "glouto: option --card: 'A220 I5' is not card settings like \"A220 I5 D1\"\n"},
        {"card settings with a control byte",
         {"--card", "A220\x07 I5 D1"},
         "glouto: option --card: 'A220\\x07 I5 D1' is not card settings like \"A220 I5 D1\"\n"},
        {"card on a 16-bit channel",
         {"--card", "A220 I5 D5"},
         "glouto: option --card: 'A220 I5 D5' is not card settings like \"A220 I5 D1\"\n"},
        {"a trace into a folder", {"--trace", folder}, "glouto: " + folder + ": is a folder\n"},
        {"a trace where no folder is",
         {"--trace", folder + "/none/t.jsonl"},
         "glouto: " + folder + "/none/t.jsonl: cannot be written (No such file or directory)\n"},
        {"a WAV into a folder, after a good trace",
         {"--trace", ok_trace, "--wav", folder},
         "glouto: " + folder + ": is a folder\n"},
        {"a record into a folder, after a good trace",
         {"--trace", ok_trace, "--record", folder},
         "glouto: " + folder + ": is a folder\n"},
    };
    for (const Case& c : cases) {
        // expect_refused clears just its own three paths, so this one has to be removed here
        // before each case.
        unlink(ok_trace.c_str());
        expect_refused(c);
        // Holds if all outputs are checked before the first is created; opening them one after
        // another would leave this trace behind when the WAV or record is refused.
        EXPECT_FALSE(exists(ok_trace)) << c.what << ": the good trace was created";
    }
    // If --trace took the next word as its value, the trace would land in a file of this name in
    // the working directory.
    EXPECT_FALSE(exists("--headless")) << "a trace was written under an option's name";
}

// A snapshot that cannot be made is refused before the start, as is one after the last retrace;
// nothing is written then, not even the trace.
TEST(BadUsage, SnapshotsThatCannotBeMadeAreRefusedAtTheStart) {
    // The folder serves twice: as a target that is no file, and as the parent of a subfolder
    // "none" that is not created here.
    const std::string folder = e2e::temp_path("snaps");
    mkdir(folder.c_str(), 0700);
    // The late snapshot names a place that exists, so its frame number is the one thing wrong: 11
    // against the 10 frames that expect_refused asks for.
    const Case cases[] = {
        {"a snapshot into a folder",
         {"--snap", "5:" + folder},
         "glouto: " + folder + ": is a folder\n"},
        {"a snapshot where no folder is",
         {"--snap", "5:" + folder + "/none/x.png"},
         "glouto: " + folder + "/none/x.png: cannot be written (No such file or directory)\n"},
        {"a snapshot after --frames",
         {"--snap", "11:" + folder + "/late.png"},
         "glouto: option --snap: retrace 11 comes after the last one, --frames 10\n"},
    };
    for (const Case& c : cases) expect_refused(c);
}

} // namespace
