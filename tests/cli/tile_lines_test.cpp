// A tile's line reaches a terminal with whatever its reason quotes escaped, once.

#include "cli/TileLines.h"

#include <gtest/gtest.h>

namespace {

TEST(TileLinesTest, AReasonFromOutsideIsShownEscaped) {
    download::TileResult tile;
    tile.plan.code = "N36W99";
    tile.outcome = download::TileOutcome::ProcessingFailed;
    tile.reason = "the coverage service answered: \"\xff\xfe\x1b[2J\"";
    EXPECT_EQ(cli::TileLine(tile),
              "N36W99  processing failed: the coverage service answered: \"\\xFF\\xFE\\x1B[2J\"");
    // Escaped already: shown as it is.
    tile.reason = "bad \\x1B[31m";
    EXPECT_EQ(cli::TileLine(tile), "N36W99  processing failed: bad \\x1B[31m");
}

} // namespace
