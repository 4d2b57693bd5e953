// What the window proposes for the raster of a box.

#include "app/MosaicStep.h"

#include <gtest/gtest.h>

namespace {

TEST(MosaicStepTest, TheRasterIsProposedInTheOutputDirectoryUnderTheProductAndTheBox) {
    EXPECT_EQ(DefaultMosaicFileName({40, 38, -106, -104}, Srtm1), "srtm1_38_40_-106_-104.tif");
    EXPECT_EQ(DefaultMosaicFileName({-33, -36, 150, 153}, Cop30), "cop30_-36_-33_150_153.tif");
}

} // namespace
