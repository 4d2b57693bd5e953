#include "download/ByteTotals.h"
#include "download/FetchState.h"
#include "download/Transfer.h"

#include <gtest/gtest.h>

using namespace download;

namespace {

planning::PlannedTile Planned(std::int64_t estimate) {
    planning::PlannedTile tile;
    tile.estimate = estimate;
    return tile;
}

// The running sums follow every change a transfer goes through, and agree with a fresh sum of
// the jobs' shares at each step.
TEST(ByteTotalsTest, SumsFollowEachTransferThroughItsLife) {
    FetchState state;
    // The references are kept while further jobs are added, so the job container must not move its
    // elements as it grows.
    TileJob& failing = state.AddJob(Planned(35'000'000));
    TileJob& unsized = state.AddJob(Planned(10'000'000));
    TileJob& sized = state.AddJob(Planned(25'000'000));
    struct Step {
        const char* what;
        // Null checks the sums without touching a job.
        TileJob* job;
        std::int64_t received, expected;
        bool finished, downloaded;
        // Sums over all three jobs, not the share of this one.
        std::int64_t wantReceived, wantExpected;
    };
    // An announced size replaces the estimate: 35 + 10 + 30 million is 75. Bytes without a size
    // drop the estimate to nothing, leaving 65, and a failure removes both shares, leaving 30.
    const Step steps[] = {
        {"estimates only", nullptr, 0, 0, false, false, 0, 70'000'000},
        {"a size announced", &sized, 1'000'000, 30'000'000, false, false, 1'000'000, 75'000'000},
        {"no size announced yet", &unsized, 500'000, 0, false, false, 1'500'000, 65'000'000},
        {"bytes of a transfer that will fail", &failing, 2'000'000, 35'000'000, false, false,
         3'500'000, 65'000'000},
        {"the failure takes them back", &failing, 2'000'000, 35'000'000, true, false, 1'500'000,
         30'000'000},
        {"downloaded without a size counts what came", &unsized, 4'000'000, 0, true, true,
         5'000'000, 34'000'000},
        {"a retry of the failed one counts again", &failing, 100, 35'000'000, false, false,
         5'000'100, 69'000'000},
        {"downloaded with its size", &sized, 30'000'000, 30'000'000, true, true, 34'000'100,
         69'000'000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.job) {
            TileTransfer& transfer = step.job->transfer;
            transfer.bytesReceived = step.received;
            transfer.bytesExpected = step.expected;
            transfer.finished = step.finished;
            transfer.downloaded = step.downloaded;
            CountTransferBytes(transfer);
            CountTransferBytes(transfer); // a second call with nothing new changes nothing
        }
        EXPECT_EQ(state.m_bytes.received, step.wantReceived);
        EXPECT_EQ(state.m_bytes.expected, step.wantExpected);
        ByteTotals fresh;
        for (const TileJob& job : state.m_jobs) {
            fresh.received += ShareOf(job.transfer).received;
            fresh.expected += ShareOf(job.transfer).expected;
        }
        EXPECT_EQ(fresh.received, state.m_bytes.received);
        EXPECT_EQ(fresh.expected, state.m_bytes.expected);
    }
    // The last step left both sums well above zero, so the zeros can only come from Reset.
    state.Reset();
    EXPECT_EQ(state.m_bytes.received, 0);
    EXPECT_EQ(state.m_bytes.expected, 0);
}

// A resume asks again for the .part's last bytes before the new ones. Until its answer names a
// length, the tile's expectation must not fall below the bytes already on disk, or the window's
// sums say more was received than is expected.
TEST(ByteTotalsTest, AResumeExpectsAtLeastWhatIsOnDiskBeforeItsAnswerNamesALength) {
    FetchState state;
    TileJob& job = state.AddJob(Planned(5'000'000));
    TileTransfer& transfer = job.transfer;
    transfer.resumeOffset = 1'000'000;
    transfer.requestFrom = transfer.resumeOffset - 65'536;
    struct Step {
        const char* what;
        curl_off_t total, now;
        std::int64_t wantReceived, wantExpected;
    };
    const Step steps[] = {
        {"no answer yet", 0, 0, 1'000'000, 5'000'000},
        {"the repeated bytes arriving", 0, 30'000, 1'000'000, 5'000'000},
        {"the answer's length known", 4'065'536, 65'536, 1'000'000, 5'000'000},
        {"new bytes", 4'065'536, 1'065'536, 2'000'000, 5'000'000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        RecordProgress(&transfer, step.total, step.now, 0, 0);
        EXPECT_EQ(state.m_bytes.received, step.wantReceived);
        EXPECT_EQ(state.m_bytes.expected, step.wantExpected);
    }
}

} // namespace
