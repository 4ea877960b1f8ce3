// Which of FFmpeg's libraries stand for the ones the build saw: the same major version, as new
// or newer (an older one may lack what the headers declared).
#include <gtest/gtest.h>

#include "session/outputs/video_libraries.h"

namespace {

TEST(VideoLibraries, AVersionFitsWithTheBuildsMajorWhenAsNewOrNewer) {
    const unsigned built = AV_VERSION_INT(59, 37, 100);
    const struct {
        unsigned found;
        bool fits;
    } cases[] = {
        {AV_VERSION_INT(59, 37, 100), true},  {AV_VERSION_INT(59, 37, 101), true},
        {AV_VERSION_INT(59, 38, 0), true},    {AV_VERSION_INT(59, 37, 99), false},
        {AV_VERSION_INT(59, 36, 200), false}, {AV_VERSION_INT(60, 0, 0), false},
        {AV_VERSION_INT(58, 99, 100), false}, {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(session::ffmpeg_version_fits(c.found, built), c.fits)
            << AV_VERSION_MAJOR(c.found) << "." << AV_VERSION_MINOR(c.found) << "."
            << AV_VERSION_MICRO(c.found);
}

} // namespace
