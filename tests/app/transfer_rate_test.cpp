// The rate line under the megabyte figures: its words from given figures, and the rate the
// meter takes from the timer's ticks.

#include "app/TransferRate.h"

#include <gtest/gtest.h>

namespace {

TEST(TransferRateTest, TheLineSaysTheRateAndTheTimeLeftInWordsThatFitTheLine) {
    const struct {
        double rate; // MB/s
        double left; // MB
        const char* text;
    } cases[] = {
        {3.1, 3.1 * 120, "3.1 MB/s, about 2 min left"},
        {2.0, 300, "2.0 MB/s, about 3 min left"},       // 2.5 min rounds up
        {0.45, 0.45 * 12, "450 kB/s, about 15 s left"}, // seconds round up to 5
        {2.0, 0.1, "2.0 MB/s, about 5 s left"},         // never "about 0 s"
        {1.0, 99 * 60, "1.0 MB/s, about 99 min left"},
        {1.0, 7200, "1.0 MB/s, about 2 h left"},
        {0.0, 50, "0 kB/s"},  // nothing arriving: no time promised
        {5.0, 0, "5.0 MB/s"}, // nothing left
        {-1.0, 50, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferRateText(c.rate, c.left), c.text) << c.rate << " " << c.left;
}

TEST(TransferRateTest, TheMeterAveragesTheLastTenSecondsAndStartsOverWhenBytesAreDropped) {
    TransferRateMeter meter;
    meter.Add(0.0, 0.0, 100.0);
    EXPECT_EQ(meter.Text(), ""); // one tick is no rate
    meter.Add(0.5, 1.0, 100.0);
    EXPECT_EQ(meter.Text(), ""); // nor is half a second
    meter.Add(1.0, 2.0, 100.0);
    EXPECT_EQ(meter.Text(), "2.0 MB/s, about 50 s left");

    // A burst at 2 MB/s for 20 s, then 10 s at 1 MB/s: only the last ten seconds count.
    for (int tick = 3; tick <= 40; ++tick)
        meter.Add(tick * 0.5, tick * 1.0, 100.0);
    for (int tick = 1; tick <= 20; ++tick)
        meter.Add(20.0 + tick * 0.5, 40.0 + tick * 0.5, 100.0);
    EXPECT_EQ(meter.Text(), "1.0 MB/s, about 50 s left");

    // A failed transfer drops what it had received: the rate starts again from there.
    meter.Add(30.5, 20.0, 80.0);
    EXPECT_EQ(meter.Text(), "");
    meter.Add(32.5, 26.0, 80.0);
    EXPECT_EQ(meter.Text(), "3.0 MB/s, about 20 s left");

    meter.Reset();
    EXPECT_EQ(meter.Text(), "");
}

} // namespace
