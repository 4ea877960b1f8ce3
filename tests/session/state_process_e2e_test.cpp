// A saved state restored in a fresh process goes on as the run that saved it went on: nothing of
// the game is left outside the state (no memory of the process it came from, no loop counter off
// the game's stack). A state holds addresses of its process image, so the fresh process must be
// placed the same way (address randomisation off, as setarch -R runs it); one placed otherwise,
// a state of another version, and one cut short are refused with one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/travel/whole_state.h"
#include "support/e2e.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* setarch = "/usr/bin/setarch";
constexpr size_t wav_header_bytes = 44;
constexpr size_t run_state_places = 24; // where the script and the replay stood, before the state
constexpr size_t version_at = run_state_places + 8;

const std::string script = std::string(GLOUTO_TEST_DATA) + "/clear_two_levels.txt";

test_process::Result probe(const std::vector<std::string>& args, bool placed_alike) {
    std::vector<std::string> all = args;
    if (!placed_alike)
        return test_process::run(GLOUTO_STATE_PROBE, all, {}, test_process::limit(120s));
    all.insert(all.begin(), {"-R", GLOUTO_STATE_PROBE});
    return test_process::run(setarch, all, {}, test_process::limit(120s));
}

bool placement_can_be_fixed() {
    return test_process::run(setarch, {"-R", "/bin/true"}, {}, test_process::limit(10s)).status ==
           0;
}

#if defined(__SSP__) || defined(__SSP_STRONG__) || defined(__SSP_ALL__) || defined(__SSP_EXPLICIT__)
constexpr bool stack_guarded = true; // every process draws its guard anew: a state stays with it
#else
constexpr bool stack_guarded = false;
#endif

struct Saved {
    std::string state, wav; // the state of the retrace, and the WAV up to it
};

Saved save_at(uint32_t retrace, bool placed_alike) {
    Saved s{e2e::temp_path("state.bin"), e2e::temp_path("upto.wav")};
    const auto r = probe({"save", std::to_string(retrace), s.state, "--headless", "--frames",
                          std::to_string(retrace), "--script", script, "--wav", s.wav},
                         placed_alike);
    EXPECT_EQ(r.status, 0) << r.err;
    return s;
}

TEST(StateAcrossProcesses, AFreshProcessPlacedAlikeGoesOnAsTheRunThatSavedIt) {
    if (!placement_can_be_fixed()) GTEST_SKIP() << "setarch -R is not allowed here";
    const std::string full_trace = e2e::temp_path("full.jsonl"),
                      full_wav = e2e::temp_path("full.wav");
    ASSERT_EQ(e2e::run({"--headless", "--frames", "8000", "--script", script, "--trace", full_trace,
                        "--wav", full_wav})
                  .status,
              0);
    const std::string full = e2e::read_file(full_trace), full_sound = e2e::read_file(full_wav);
    // In the first level, in the wall flash of its end, in the intermission.
    for (const uint32_t at : {1200u, 3600u, 7700u}) {
        const Saved saved = save_at(at, true);
        const std::string trace = e2e::temp_path("rest.jsonl"), wav = e2e::temp_path("rest.wav");
        const auto r = probe({"load", saved.state, "--headless", "--frames", "8000", "--script",
                              script, "--trace", trace, "--wav", wav},
                             true);
        if (stack_guarded) {
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find("checks a stack guard"), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.status, 0) << at << ": " << r.err;
        size_t from = 0; // the trace's line of the retrace after the state's
        for (uint32_t line = 0; line < at; ++line) from = full.find('\n', from) + 1;
        EXPECT_TRUE(e2e::read_file(trace) == full.substr(from)) << at << ": the trace differs";
        const size_t played = e2e::read_file(saved.wav).size();
        EXPECT_TRUE(e2e::read_file(wav).substr(wav_header_bytes) == full_sound.substr(played))
            << at << ": the sound differs";
    }
}

TEST(StateAcrossProcesses, AStateThatDoesNotBelongIsRefusedWithOneLine) {
    if (!placement_can_be_fixed()) GTEST_SKIP() << "setarch -R is not allowed here";
    const Saved saved = save_at(500, true);
    const std::string bytes = e2e::read_file(saved.state);
    std::string other_version = bytes;
    const uint32_t other = session::whole_state_version + 1;
    other_version[version_at] = static_cast<char>(other);
    const std::string versioned = e2e::temp_path("version.bin"), cut = e2e::temp_path("cut.bin");
    e2e::write_file(versioned, other_version);
    e2e::write_file(cut, bytes.substr(0, bytes.size() - 1));
    struct Case {
        const char* what;
        std::string file;
        bool placed_alike;
        std::string line;
    } cases[] = {
        {"placed otherwise", saved.state, false,
         ": a state of the program loaded at another place (address randomisation): it belongs "
         "to the process that saved it\n"},
        {"another version", versioned, true,
         ": a state of version " + std::to_string(other) + "; this program restores version " +
             std::to_string(session::whole_state_version) + "\n"},
        {"cut short", cut, true, ": a state cut short or of another shape\n"},
    };
    for (const Case& c : cases) {
        const std::string trace = e2e::temp_path("refused.jsonl");
        const auto r = probe({"load", c.file, "--headless", "--frames", "900", "--trace", trace},
                             c.placed_alike);
        EXPECT_EQ(r.status, 2) << c.what;
        if (!stack_guarded || std::string(c.what) != "cut short") {
            EXPECT_EQ(r.err, "glouto: " + c.file + c.line) << c.what;
        }
        EXPECT_EQ(r.out, "") << c.what << ": nothing starts";
        EXPECT_EQ(e2e::read_file(trace), "") << c.what;
    }
}

} // namespace
