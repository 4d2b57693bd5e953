#include "app/KestruneDlg.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace download;
using namespace resources;

namespace {

class StatusDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBackend(&backend);
        dlg.Create();
    }
    void TearDown() override { platform::SetBackend(nullptr); }

    TileJob& AddJob(std::int64_t received, std::int64_t expected, bool finished,
                    bool downloaded = false) {
        TileJob& job = dlg.m_fetch.AddJob(planning::PlannedTile{});
        job.transfer.bytesReceived = received;
        job.transfer.bytesExpected = expected;
        job.transfer.finished = finished;
        job.transfer.downloaded = downloaded;
        CountTransferBytes(job.transfer); // as the transfer's own callbacks do
        return job;
    }
    std::string Tick() {
        dlg.WindowProc(platform::WM_TIMER, 1, 0);
        return dlg.GetDlgItemText(IDC_MEGABYTES);
    }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    CKestruneDlg dlg;
};

TEST_F(StatusDisplayTest, MegabytesFromTheJobsByteCounts) {
    EXPECT_EQ(Tick(), "0.00  of  0.00"); // no job at all
    AddJob(2'500'000, 10'000'000, false);
    EXPECT_EQ(Tick(), "2.50  of  10.00");
    // Not yet reported: its estimate counts as expected, nothing as received.
    AddJob(0, 35'000'000, false);
    EXPECT_EQ(Tick(), "2.50  of  45.00");
    // A transfer that failed (or found no tile) counts nothing: its bytes are no tile's.
    AddJob(120, 345, true);
    EXPECT_EQ(Tick(), "2.50  of  45.00");
    // A finished download counts what it received, also when the server announced no size.
    AddJob(2'000'000, 0, true, true);
    EXPECT_EQ(Tick(), "4.50  of  47.00");
    // Once its transfer reported before the server announced a size, the expected size is 0,
    // so the total drops.
    dlg.m_fetch.m_jobs[1].transfer.bytesExpected = 0;
    dlg.m_fetch.m_jobs[1].transfer.bytesReceived = 1'000'000;
    CountTransferBytes(dlg.m_fetch.m_jobs[1].transfer);
    EXPECT_EQ(Tick(), "5.50  of  12.00");
    EXPECT_DOUBLE_EQ(dlg.m_mbDownloaded, 2.5 + 1.0 + 2.0);
    EXPECT_DOUBLE_EQ(dlg.m_mbTotal, 10.0 + 2.0);
}

// A retry starts its transfer again (from 0 where the server cannot resume); the figure once
// ran backwards then. It holds until the bytes come again, and never passes the total.
TEST_F(StatusDisplayTest, MegabytesNeverRunBackwardsDuringARetry) {
    TileJob& job = AddJob(6'000'000, 10'000'000, false);
    EXPECT_EQ(Tick(), "6.00  of  10.00");
    job.transfer.bytesReceived = 0; // retrying from the start
    CountTransferBytes(job.transfer);
    EXPECT_EQ(Tick(), "6.00  of  10.00");
    job.transfer.bytesReceived = 7'000'000;
    CountTransferBytes(job.transfer);
    EXPECT_EQ(Tick(), "7.00  of  10.00");
    // Failed for good: the tile leaves the total, and the figure follows it down.
    job.transfer.bytesExpected = 4'000'000;
    job.transfer.bytesReceived = 0;
    CountTransferBytes(job.transfer);
    EXPECT_EQ(Tick(), "4.00  of  4.00");
}

TEST_F(StatusDisplayTest, PlannedCountRewritesTheTextUntilADownloadIsCounted) {
    dlg.m_fetch.m_mapsToFetch = 7;
    dlg.m_downloadProgress->SetRange(0, 7);
    dlg.m_processProgress->SetRange(0, 7);
    EXPECT_EQ(dlg.ShowPlannedCount(), 0);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS), "Begining download of 7 maps");

    // After the first success a failed download only narrows the bars.
    dlg.m_downloadProgress->SetStep(1);
    dlg.m_downloadProgress->StepIt();
    dlg.SetDlgItemText(IDC_DOWNLOAD_STATUS, "Downloaded map 1 of 7");
    dlg.m_fetch.m_mapsToFetch = 6;
    EXPECT_EQ(dlg.ShowPlannedCount(), 0);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS), "Downloaded map 1 of 7");
    EXPECT_EQ(dlg.m_downloadProgress->RangeHigh(), 6);
    EXPECT_EQ(dlg.m_processProgress->RangeHigh(), 6);
    EXPECT_EQ(dlg.m_downloadProgress->GetPos(), 1);
}

} // namespace
