#include "download/TileOutcome.h"

#include <gtest/gtest.h>

#include <string>

using namespace download;

namespace {

// The words the window, the command line's lines and its report use for each ending: the
// report's keys are read by other programs, so a changed one breaks them.
TEST(TileOutcomeTest, EachEndingHasItsTextItsKeyAndWhetherItEndedWell) {
    struct Row {
        TileOutcome outcome;
        const char* text;
        const char* key;
        bool endedWell;
    };
    const Row rows[] = {
        {TileOutcome::Pending, "pending", "pending", false},
        {TileOutcome::Present, "present", "present", true},
        {TileOutcome::Processed, "processed", "processed", true},
        {TileOutcome::NotOnServer, "not on the server", "not-on-server", true},
        {TileOutcome::TransferFailed, "transfer failed", "transfer-failed", false},
        {TileOutcome::ProcessingFailed, "processing failed", "processing-failed", false},
        {TileOutcome::Cancelled, "canceled", "cancelled", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(OutcomeText(row.outcome), row.text);
        EXPECT_STREQ(OutcomeKey(row.outcome), row.key);
        EXPECT_EQ(EndedWell(row.outcome), row.endedWell);
    }
}

TEST(TileOutcomeTest, CountsAndTheFirstFailureInPlanOrder) {
    FetchOutcome outcome;
    auto add = [&](TileOutcome ending, std::string reason) {
        TileResult tile;
        tile.outcome = ending;
        tile.reason = std::move(reason);
        outcome.tiles.push_back(tile);
    };
    EXPECT_EQ(outcome.FirstFailure(), "");
    add(TileOutcome::NotOnServer, "HTTP 404");
    add(TileOutcome::Processed, "");
    add(TileOutcome::ProcessingFailed, "CRC error in N38W105.hgt");
    add(TileOutcome::TransferFailed, "HTTP 503 from the server");
    add(TileOutcome::Processed, "");
    EXPECT_EQ(outcome.Count(TileOutcome::Processed), 2);
    EXPECT_EQ(outcome.Count(TileOutcome::Cancelled), 0);
    EXPECT_EQ(outcome.Failed(), 2);
    // A tile not on the server is no failure, though it has a reason.
    EXPECT_EQ(outcome.FirstFailure(), "CRC error in N38W105.hgt");
}

} // namespace
