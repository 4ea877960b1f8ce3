// The WAV of a run as it is written: a header made true once a second of sound and at the end,
// and a clean end at the most the format can hold.
#include <gtest/gtest.h>

#include <vector>

#include "session/outputs/wav.h"
#include "support/e2e.h"

namespace {

// Reads a 32-bit field stored low byte first, starting from its highest byte. The cast keeps bytes
// from 0x80 up from being sign-extended over the rest. Needs at + 3 inside bytes.
uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

class WavTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = e2e::temp_path("w.wav");
        std::string error;
        ASSERT_TRUE(session::prepare_output(path, out, error)) << error;
        ASSERT_TRUE(session::commit_outputs({&out}, error)) << error;
    }
    void TearDown() override { session::close_output(out); }
    // Offset 40 is the data length in the 44-byte header. It is read back from the file while the
    // writer is still open, so it shows what a reader would find at that moment.
    uint32_t claimed() const { return le32(e2e::read_file(path), 40); }

    std::string path;
    session::OutputFile out;
    session::WavWriter wav;
    const std::vector<uint8_t> block = std::vector<uint8_t>(256, 0x80);
};

TEST_F(WavTest, TheHeaderIsMadeTrueOnceASecondOfSoundAndAtTheEnd) {
    ASSERT_TRUE(session::wav_begin(wav, out));
    // 31 blocks make 7936 bytes and 32 make 8192; the second ends between the two.
    for (uint32_t k = 1; k <= 31; ++k) session::wav_append(wav, block.data(), 256, k);
    EXPECT_EQ(claimed(), 0u) << "31 blocks are under a second";
    session::wav_append(wav, block.data(), 256, 32);
    EXPECT_EQ(claimed(), 32u * 256);
    // A short block well under another second: the header still claims 8192 bytes until wav_finish
    // makes it 8292.
    session::wav_append(wav, block.data(), 100, 33);
    session::wav_finish(wav);
    const std::string bytes = e2e::read_file(path);
    EXPECT_EQ(bytes.size(), 44u + 32 * 256 + 100);
    EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
    // The length at offset 4 leaves out the eight bytes up to its own end.
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
}

TEST_F(WavTest, AtTheFormatsLimitTheFileEndsAndSaysAtWhichRetrace) {
    // The limit counts sound bytes without the header. Eleven blocks give 2816, so the twelfth, at
    // retrace 112, is cut after 184 bytes.
    ASSERT_TRUE(session::wav_begin(wav, out, 3000));
    ::testing::internal::CaptureStderr();
    // Eight more blocks follow the full one; the exact comparison below also proves that the
    // message comes once.
    for (uint32_t k = 1; k <= 20; ++k) session::wav_append(wav, block.data(), 256, 100 + k);
    const std::string said = ::testing::internal::GetCapturedStderr();
    session::wav_finish(wav);
    EXPECT_EQ(said, "glouto: " + path +
                        ": the WAV is full (its format holds 4 GiB) at retrace 112; the sound "
                        "after it is not written\n");
    const std::string bytes = e2e::read_file(path);
    EXPECT_EQ(bytes.size(), 44u + 3000);
    EXPECT_EQ(le32(bytes, 40), 3000u);
    EXPECT_FALSE(out.failed) << "the run goes on";
}

} // namespace
