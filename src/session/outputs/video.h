// The video of a run: a WebM file (VP8 picture at 960 x 720, 70 frames per second; Opus sound),
// written as the run goes to an output of the run. The writer is fed one picture per retrace, as
// video memory and the DAC, and the card's sound as the 8-bit unsigned samples it plays at 8000 Hz;
// the picture of the n-th call is shown from (n - 1) / 70 s, the sound from its first sample on.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "session/outputs/output_files.h"

namespace session {

// Whether this build writes videos (it needs FFmpeg's libraries); when not, the line that says so.
bool video_available();
const char* video_unavailable_reason();

class VideoWriter {
  public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Sets up the encoders and the file's layout for `out`, writing nothing yet. False with one
    // line in `error` when they cannot be had.
    bool prepare(OutputFile& out, std::string& error);
    // Writes the file's header. Every write goes through the output's checked writes: a failure is
    // reported there, and the writer then writes nothing more.
    bool begin();
    void add_picture(const uint8_t* pixels, const uint8_t* dac);
    void add_sound(const uint8_t* samples, int count);
    // Encodes what is left, writes the end of the file (its index, when the output is seekable) and
    // frees the encoders. True when the whole file was written.
    bool finish();

    bool active() const;
    uint64_t pictures() const;      // added so far
    uint64_t sound_samples() const; // added so far, at 8000 Hz

  private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
};

} // namespace session
