// The video writer of a build made without FFmpeg's libraries: --video is refused up front, with
// the line that says why, and nothing here is ever asked to write.
#include "session/outputs/video.h"

namespace session {

struct VideoWriter::Encoder {};

bool video_available() {
    return false;
}

const char* video_unavailable_reason() {
    return "built without FFmpeg's libraries (libavformat, libavcodec): not available in this "
           "build";
}

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::prepare(OutputFile& out, std::string& error) {
    error = out.name + ": " + video_unavailable_reason();
    return false;
}

bool VideoWriter::begin() {
    return false;
}
void VideoWriter::add_picture(const uint8_t*, const uint8_t*) {}
void VideoWriter::add_sound(const uint8_t*, int) {}
bool VideoWriter::finish() {
    return false;
}
bool VideoWriter::active() const {
    return false;
}
uint64_t VideoWriter::pictures() const {
    return 0;
}
uint64_t VideoWriter::sound_samples() const {
    return 0;
}

} // namespace session
