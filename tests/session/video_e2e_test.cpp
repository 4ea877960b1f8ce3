// The video of a run, read back with FFmpeg's own tools: its streams, one frame per retrace and
// the run's length, pictures that match the snapshots of the same retraces, and the sound of the
// WAV, as long and at the same time. A build without FFmpeg's libraries refuses --video instead.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "session/outputs/video.h"
#include "support/e2e.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;

const std::string ffprobe = "/usr/bin/ffprobe", ffmpeg = "/usr/bin/ffmpeg";
constexpr int width = 960, height = 720, rgb_frame = width * height * 3;
constexpr int card_rate = 8000, opus_rate = 48000;

std::string game_script() {
    return std::string(GLOUTO_TEST_DATA) + "/clear_one_level.txt";
}

// FFmpeg's tools, from the Debian package ffmpeg (scripts/setup.sh --test installs it).
test_process::Result tool(const std::string& program, const std::vector<std::string>& args) {
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << program << " missing: install ffmpeg";
    return test_process::run(program, args, {}, test_process::limit(120s));
}

// ffprobe's "flat" output: one key=value a line, as streams.stream.0.codec_name="vp8".
std::map<std::string, std::string> probe(const std::string& file) {
    const auto r = tool(ffprobe, {"-v", "error", "-count_frames", "-show_streams", "-show_format",
                                  "-of", "flat", file});
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

std::string run_video(const std::vector<std::string>& extra, const std::string& name) {
    const std::string video = e2e::temp_path(name);
    std::vector<std::string> args = {"--headless", "--video", video};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = e2e::run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return video;
}

void expect_streams(const std::map<std::string, std::string>& p, uint32_t frames,
                    const std::string& what) {
    EXPECT_EQ(p.at("streams.stream.0.codec_name"), "vp8") << what;
    EXPECT_EQ(p.at("streams.stream.0.width"), "960") << what;
    EXPECT_EQ(p.at("streams.stream.0.height"), "720") << what;
    EXPECT_EQ(p.at("streams.stream.0.r_frame_rate"), "70/1") << what;
    EXPECT_EQ(p.at("streams.stream.0.nb_read_frames"), std::to_string(frames)) << what;
    EXPECT_EQ(p.at("streams.stream.1.codec_name"), "opus") << what;
    EXPECT_EQ(p.at("streams.stream.1.sample_rate"), "48000") << what;
    EXPECT_EQ(p.at("streams.stream.1.channels"), "1") << what;
}

// The picture of a snapshot PNG as 8-bit RGB, 320 x 200.
std::vector<uint8_t> read_snapshot(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    return rgb;
}

// Frames first .. first + count - 1 (from 0) of the video as 960 x 720 RGB, one after another.
std::string decode_frames(const std::string& video, int first, int count) {
    const std::string out = video + ".rgb";
    const std::string pick = "select=between(n\\," + std::to_string(first) + "\\," +
                             std::to_string(first + count - 1) +
                             "),scale=in_color_matrix=bt709:in_range=tv,format=rgb24";
    const auto r = tool(ffmpeg, {"-v", "error", "-y", "-i", video, "-vf", pick, "-fps_mode",
                                 "passthrough", "-f", "rawvideo", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return e2e::read_file(out);
}

// PSNR of a decoded frame against the snapshot enlarged with sharp pixels, nearest pixel centre.
double psnr(const std::string& frames, int index, const std::vector<uint8_t>& snap) {
    double error = 0;
    for (int y = 0; y < height; ++y) {
        const int sy = (2 * y + 1) * 200 / (2 * height);
        for (int x = 0; x < width; ++x) {
            const int sx = x / 3;
            for (int k = 0; k < 3; ++k) {
                const double got = static_cast<unsigned char>(
                    frames[static_cast<size_t>(index) * rgb_frame + (y * width + x) * 3 + k]);
                const double d = got - snap[(sy * 320 + sx) * 3 + k];
                error += d * d;
            }
        }
    }
    const double mean = error / (static_cast<double>(width) * height * 3);
    return 10 * std::log10(255.0 * 255.0 / std::max(mean, 1e-9));
}

// The sound track decoded as 16-bit mono at `rate`.
std::vector<int16_t> decode_sound(const std::string& video, int rate) {
    const std::string out = video + ".s16";
    const auto r = tool(ffmpeg, {"-v", "error", "-y", "-i", video, "-map", "0:a", "-ac", "1", "-ar",
                                 std::to_string(rate), "-f", "s16le", out});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = e2e::read_file(out);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

class Video : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!session::video_available()) GTEST_SKIP() << "built without FFmpeg's libraries";
    }
};

// A short run, with the card and without, to a file and through a FIFO (written in place): the
// two streams, one frame per retrace, and as long as the run.
TEST_F(Video, AShortRunShowsItsStreamsAFramePerRetraceAndItsLength) {
    for (const bool nosound : {false, true}) {
        const std::string what = nosound ? "without a card" : "with the card";
        std::vector<std::string> args = {"--frames", "210", "--play", game_script()};
        if (nosound) args = {"--frames", "210", "--nosound"};
        const auto p = probe(run_video(args, "short.webm"));
        expect_streams(p, 210, what);
        const double duration = std::stod(p.at("format.duration"));
        EXPECT_NEAR(duration, 3.0, 0.02) << what;
    }

    const std::string fifo = e2e::temp_path("video.fifo");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test_process::Process reader(
        ffprobe, {"-v", "error", "-count_frames", "-show_streams", "-of", "flat", fifo});
    const auto r = e2e::run({"--headless", "--frames", "140", "--video", fifo});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(reader.wait(test_process::limit(60s)));
    EXPECT_NE(reader.out().find("streams.stream.0.nb_read_frames=\"140\""), std::string::npos)
        << reader.out() << reader.err();
    EXPECT_NE(reader.out().find("streams.stream.1.codec_name=\"opus\""), std::string::npos);
}

// The frame of retrace N is the picture its snapshot shows: close to it (4:2:0 chroma softens
// the edges of saturated colours, so not equal), and closer than the frames of the retraces
// around it. Retrace 22 is the first of the maze after the title; at 335 and 395 the player and
// the ghosts move, a hundred pixels or more from one retrace to the next.
TEST_F(Video, TheFrameOfARetraceMatchesItsSnapshot) {
    const std::vector<int> retraces = {22, 335, 395};
    std::vector<std::string> args = {"--frames", "420", "--play", game_script()};
    for (const int n : retraces)
        args.insert(args.end(), {"--snap", std::to_string(n) + ":" +
                                               e2e::temp_path("s" + std::to_string(n) + ".png")});
    const std::string video = run_video(args, "match.webm");
    for (const int n : retraces) {
        const auto snap = read_snapshot(e2e::temp_path("s" + std::to_string(n) + ".png"));
        ASSERT_EQ(snap.size(), 320u * 200 * 3);
        // Frame k shows retrace k + 1: these are the frames of retraces n - 1, n and n + 1.
        const std::string frames = decode_frames(video, n - 2, 3);
        ASSERT_EQ(frames.size(), 3u * rgb_frame) << "retrace " << n;
        const double own = psnr(frames, 1, snap);
        EXPECT_GT(own, 27.0) << "retrace " << n;
        EXPECT_GT(own, psnr(frames, 0, snap)) << "retrace " << n << ": the one before is closer";
        EXPECT_GT(own, psnr(frames, 2, snap)) << "retrace " << n << ": the one after is closer";
    }
}

// --palette recolours the video as the window shows it; the snapshot keeps the game's colours.
TEST_F(Video, APaletteRecoloursTheVideoAndNotTheSnapshot) {
    const int n = 395;
    const std::string game_snap = e2e::temp_path("palette-game.png");
    const std::string contrast_snap = e2e::temp_path("palette-contrast.png");
    const std::vector<std::string> args = {"--frames", "420", "--play", game_script()};
    std::vector<std::string> game_args = args, contrast_args = args;
    game_args.insert(game_args.end(), {"--snap", std::to_string(n) + ":" + game_snap});
    contrast_args.insert(contrast_args.end(), {"--snap", std::to_string(n) + ":" + contrast_snap,
                                               "--palette", "contrast"});
    const std::string game = decode_frames(run_video(game_args, "game.webm"), n - 1, 1);
    const std::string contrast = decode_frames(run_video(contrast_args, "contrast.webm"), n - 1, 1);
    const auto snap = read_snapshot(game_snap);
    ASSERT_EQ(snap.size(), 320u * 200 * 3);
    EXPECT_EQ(read_snapshot(contrast_snap), snap);
    ASSERT_EQ(contrast.size(), game.size());
    EXPECT_GT(psnr(game, 0, snap), 27.0);
    EXPECT_LT(psnr(contrast, 0, snap), psnr(game, 0, snap) - 3);
}

// The video's sound is the WAV's: as many samples (at 48 kHz, six for each of the card's), and in
// step with it. Without a card it is silence as long as the run.
TEST_F(Video, TheSoundIsTheWavsAsLongAndInStep) {
    const std::string wav = e2e::temp_path("sound.wav");
    const std::string video =
        run_video({"--frames", "700", "--play", game_script(), "--wav", wav}, "sound.webm");
    const std::string wav_bytes = e2e::read_file(wav);
    ASSERT_GT(wav_bytes.size(), 44u + card_rate);
    const size_t played = wav_bytes.size() - 44;
    EXPECT_EQ(decode_sound(video, opus_rate).size(), played * (opus_rate / card_rate));

    // In step: the decoded sound follows the WAV best with no shift, and closely.
    const auto sound = decode_sound(video, card_rate);
    ASSERT_EQ(sound.size(), played);
    const auto reference = [&](size_t i) {
        return (static_cast<uint8_t>(wav_bytes[44 + i]) - 128) * 256.0;
    };
    const auto correlation = [&](int shift) {
        double sum = 0;
        for (size_t i = card_rate; i + card_rate < played; ++i)
            sum += reference(i) * sound[i + shift];
        return sum;
    };
    const double in_step = correlation(0);
    for (const int shift : {-40, -8, -2, -1, 1, 2, 8, 40})
        EXPECT_GT(in_step, correlation(shift)) << "shifted by " << shift << " samples";
    double signal = 0, noise = 0;
    for (size_t i = card_rate; i + card_rate < played; ++i) {
        signal += reference(i) * reference(i);
        noise += (reference(i) - sound[i]) * (reference(i) - sound[i]);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 25.0) << "signal to noise, in dB";

    const auto silent =
        decode_sound(run_video({"--frames", "700", "--nosound"}, "q.webm"), card_rate);
    EXPECT_EQ(silent.size(), 700u * card_rate / 70);
    EXPECT_EQ(*std::max_element(silent.begin(), silent.end()), 0);
    EXPECT_EQ(*std::min_element(silent.begin(), silent.end()), 0);
}

// Without FFmpeg's libraries the option says so, and nothing starts.
TEST(VideoUnavailable, TheOptionSaysSoAndNothingStarts) {
    if (session::video_available()) GTEST_SKIP() << "this build writes videos";
    const std::string video = e2e::temp_path("none.webm");
    const auto r = e2e::run({"--headless", "--frames", "10", "--video", video});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              std::string("glouto: option --video: ") + session::video_unavailable_reason() + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_NE(access(video.c_str(), F_OK), 0);
}

} // namespace
