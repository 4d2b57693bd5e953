/*
 * Pins the exact wording of the planned-count line and the number format of the megabytes text.
 */
#include "planning/PlanText.h"

#include <gtest/gtest.h>

using namespace planning;

namespace {

TEST(PlanText, PlannedCountUsesThePluralOnlyAboveOne) {
    EXPECT_EQ(PlannedCountText(64620), "Begining download of 64620 maps");
    EXPECT_EQ(PlannedCountText(2), "Begining download of 2 maps");
    EXPECT_EQ(PlannedCountText(1), "Begining download of 1 map");
    EXPECT_EQ(PlannedCountText(0), "Begining download of 0 map");
}

TEST(PlanText, MegabytesWithTwoDecimalsAndTwoBlanksAroundOf) {
    EXPECT_EQ(MegabytesText(2.5, 10.0), "2.50  of  10.00");
    EXPECT_EQ(MegabytesText(0.0, 0.0), "0.00  of  0.00");
    // The double nearest 0.005 lies just above it, so two decimals give 0.01, not 0.00.
    EXPECT_EQ(MegabytesText(0.005, 19386.0), "0.01  of  19386.00");
}

} // namespace
