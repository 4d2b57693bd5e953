// Cancel in each phase of a fetch, and the worker slots when downloads outrun the workers.

#include "tests/download/FetchHarness.h"

#include <algorithm>

using namespace download;
using namespace download_testing;

namespace {

TEST_F(FetchTest, CancelDuringTransfersKeepsWhatArrivedAndStillProcessesTheFinishedOnes) {
    const std::string first = Serve("fast1.tif"), second = Serve("fast2.tif");
    dlg.AddJob(server.Url("/fast1.tif"), "fast1.tif", Ned1);
    dlg.AddJob(server.Url("/fast2.tif"), "fast2.tif", Ned1);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "stalled" + std::to_string(i) + ".tif";
        Serve(name, 50000);
        server.SetBehaviour("/" + name, "truncate=20000&stall=60");
        dlg.AddJob(server.Url("/" + name), name, Ned1);
    }
    // The user presses Cancel once the second download is in and a stalled one has its bytes.
    bool pressed = false;
    dlg.onTick = [&] {
        const bool arrived = std::any_of(dlg.m_jobs.begin(), dlg.m_jobs.end(), [](auto& job) {
            return job.plan.fileName.rfind("stalled", 0) == 0 && job.transfer.fileBytes == 20000;
        });
        if (!pressed && dlg.m_mapsDownloaded == 2 && arrived) {
            pressed = true;
            platform::PostQuitMessage(0);
        }
    };

    const FetchOutcome outcome = dlg.Fetch();
    EXPECT_TRUE(outcome.cancelled);

    EXPECT_EQ(dlg.workers.Seen(),
              (std::map<std::string, std::string>{{"fast1.tif", first}, {"fast2.tif", second}}));
    // What arrived of the ones that had begun stays for the next fetch to resume, as after a
    // crash: nothing under the tile's own name, its .part with its validator beside it.
    int kept = 0;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "stalled" + std::to_string(i) + ".tif";
        EXPECT_FALSE(std::filesystem::exists(name)) << i;
        const bool part = std::filesystem::exists(name + ".part");
        EXPECT_EQ(std::filesystem::exists(name + ".part.validator"), part) << i;
        if (part) {
            EXPECT_EQ(std::filesystem::file_size(name + ".part"), 20000u) << i;
            ++kept;
        }
    }
    EXPECT_GT(kept, 0);
    // Five slots: the two fast ones made room for two more stalled ones, the last never began.
    const TileJob& last = dlg.m_jobs.back();
    EXPECT_FALSE(last.transfer.finished || last.transfer.inTransfer);
    EXPECT_TRUE(server.RequestsFor("/stalled5.tif").empty());
    EXPECT_EQ(outcome.Count(TileOutcome::Processed), 2);
    EXPECT_EQ(outcome.Count(TileOutcome::Cancelled), 6);
    EXPECT_EQ(dlg.FinalDownload(), "Downloaded 2 maps before operation was canceled.");
    EXPECT_EQ(dlg.FinalProcess(), "Processed 2 maps before operation was canceled.");
    EXPECT_EQ(dlg.m_runningWorkers, 0);
    EXPECT_EQ(backend.CurrentCursor(), platform::Cursor::Arrow);
}

TEST_F(FetchTest, CancelWhileOnlyTheWorkersRemainChangesNothing) {
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        Serve(name);
        dlg.AddJob(server.Url(std::string("/") + name), name, Ned13);
    }
    dlg.workers.Close();
    // In the final wait (wait cursor): Cancel on one tick, the workers finish on a later one.
    int waitingTicks = 0;
    dlg.onTick = [&] {
        if (backend.CurrentCursor() != platform::Cursor::Wait)
            return;
        if (++waitingTicks == 1)
            platform::PostQuitMessage(0);
        else
            dlg.workers.Open();
    };

    EXPECT_FALSE(dlg.Fetch().cancelled);

    EXPECT_GE(waitingTicks, 2);
    EXPECT_EQ(dlg.workers.Seen().size(), 3u);
    EXPECT_EQ(dlg.FinalDownload(), "Downloaded map 3 of 3 ...... Download complete.");
    EXPECT_EQ(dlg.FinalProcess(), "Processed 3 maps ...... Processing complete.");
}

// Twelve downloads while the workers are held: ten run, two wait in the job array and start,
// lowest index first (checked by the dialog's StartWorker), as the first workers report.
TEST_F(FetchTest, TwelveDownloadsWithSlowWorkersQueueTwoAndStartThemAsSlotsFree) {
    for (int i = 0; i < 12; ++i) {
        const std::string name = "tile" + std::to_string(i) + ".tif";
        Serve(name, 2000 + i);
        dlg.AddJob(server.Url("/" + name), name, Ned1);
    }
    dlg.workers.Close();
    int queuedWhenAllIn = -1, runningWhenAllIn = -1;
    dlg.onTick = [&] {
        if (dlg.m_mapsDownloaded == 12 && queuedWhenAllIn < 0) {
            queuedWhenAllIn = dlg.m_queuedWorkers;
            runningWhenAllIn = dlg.m_runningWorkers;
            dlg.workers.Open();
        }
    };

    EXPECT_FALSE(dlg.Fetch().cancelled);

    EXPECT_EQ(queuedWhenAllIn, 2);
    EXPECT_EQ(runningWhenAllIn, MaxWorkers);
    EXPECT_EQ(dlg.workers.MostRunning(), MaxWorkers);
    EXPECT_EQ(dlg.workers.Seen().size(), 12u);
    EXPECT_EQ(dlg.m_queuedWorkers, 0);
    EXPECT_EQ(dlg.m_mapsProcessed, 12);
    for (const TileJob& job : dlg.m_jobs)
        EXPECT_TRUE(job.worker.processed && !job.worker.workerRunning) << job.plan.fileName;
    EXPECT_EQ(dlg.FinalProcess(), "Processed 12 maps ...... Processing complete.");
}

} // namespace
