// The picture of a video frame: the 320 x 200 video memory seen through the DAC, enlarged with
// sharp pixels to the 4:3 frame of 960 x 720 and turned into the Y, Cb and Cr planes (4:2:0, BT.709
// colours in limited range) that a video encoder takes.
#pragma once
#include <cstdint>

namespace session {

constexpr int video_frame_width = 960;
constexpr int video_frame_height = 720;

// Three planes: Y at full size, Cb and Cr at half the width and half the height. A stride is the
// number of bytes from one row to the next.
struct VideoPlanes {
    uint8_t* y;
    int y_stride;
    uint8_t* cb;
    uint8_t* cr;
    int chroma_stride;
};

// Each pixel of `pixels` (320 x 200 palette indices) becomes a block of 3 x 3 or 3 x 4 frame
// pixels (nearest pixel centre), in the colour the DAC gives it as the window and the snapshots
// show it (each 6-bit value v as (v << 2) | (v >> 4)). With `shown`, the video memory whose
// picture the planes hold now under the same DAC, only the rows that differ from it are converted.
void convert_video_picture(const uint8_t* pixels, const uint8_t* dac, const VideoPlanes& planes,
                           const uint8_t* shown = nullptr);

// The row of video memory that row `frame_row` of the frame shows, and the column for a column.
int video_source_row(int frame_row);
int video_source_column(int frame_column);

} // namespace session
