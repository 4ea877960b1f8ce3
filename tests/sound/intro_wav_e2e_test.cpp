// The first round's intro tune, heard through the card: it plays whole, and the siren that
// follows the ready wait starts right after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/samples.h"
#include "support/e2e.h"

namespace {

constexpr size_t wav_header = 44;

// What the mixer makes of a background byte played alone.
uint8_t halved(uint8_t s) {
    return static_cast<uint8_t>((s - 128) / 2 + 128);
}

size_t find_run(const std::string& wav, const Sample& sample, size_t from) {
    const size_t probe = 64; // long enough to be unique
    for (size_t at = from; at + probe <= wav.size(); ++at) {
        bool same = true;
        for (size_t i = 0; i < probe && same; ++i) {
            same = static_cast<uint8_t>(wav[at + i]) == halved(sample.data[i]);
        }
        if (same) return at;
    }
    return std::string::npos;
}

TEST(IntroTuneE2E, PlaysWholeAndTheSirenFollowsIt) {
    const std::string script = e2e::temp_path("s.txt"), wav = e2e::temp_path("out.wav");
    const std::string trace = e2e::temp_path("t.jsonl");
    e2e::write_file(script, "20 tap space\n");
    ASSERT_EQ(e2e::run({"--headless", "--frames", "700", "--script", script, "--wav", wav,
                        "--trace", trace},
                       {"BLASTER"})
                  .status,
              0);
    const std::string data = e2e::read_file(wav);
    ASSERT_GT(data.size(), wav_header);
    const size_t start = find_run(data, intro_tune, wav_header);
    ASSERT_NE(start, std::string::npos) << "the intro tune is not in the card's output";
    size_t same = 0;
    while (same < intro_tune.length && start + same < data.size() &&
           static_cast<uint8_t>(data[start + same]) == halved(intro_tune.data[same])) {
        ++same;
    }
    EXPECT_EQ(same, 33608u) << "the intro must play whole, with nothing mixed over it";

    // The ready wait ends at the first retrace after the tune is over: the siren starts within
    // one retrace of the tune's last sample (8000 / 70 samples, plus the block in flight).
    const size_t siren_at = find_run(data, siren, start + same);
    ASSERT_NE(siren_at, std::string::npos);
    EXPECT_LE(siren_at - (start + same), 8000u / 70u + 256u);

    // And the trace agrees: no siren before the intro has run out.
    bool intro_seen = false;
    for (const auto& line : e2e::read_trace(trace)) {
        const std::string bg = line.items("bg").at(0);
        if (bg == "\"intro_tune\"") intro_seen = true;
        if (bg == "\"siren\"") {
            EXPECT_TRUE(intro_seen);
            break;
        }
    }
}

} // namespace
