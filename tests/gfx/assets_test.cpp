#include <gtest/gtest.h>

#include "gfx/assets.h"

TEST(AssetsFont, Placeholder) {
    EXPECT_EQ(font_sheet[0], 0);
}
