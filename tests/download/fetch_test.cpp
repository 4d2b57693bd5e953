// Whole transfer phases of a fetch against the HTTPS test server: what reaches the workers,
// what is left on disk, the counters and the texts.

#include "tests/download/FetchHarness.h"

#include "download/StatusTexts.h"

using namespace download_testing;
using namespace resources;

namespace {

TEST_F(FetchTest, EveryDataTypeDownloadsIntoItsWorkerAndEndsWithTheCompleteTexts) {
    const std::string srtm = Serve("N38W105.SRTMGL1.hgt.zip", 3000);
    const std::string ned = Serve("USGS_1_n39w105.tif", 5000);
    const std::string ned13 = Serve("USGS_13_n39w105.tif", 7000);
    const std::string nlcd = Serve("NLCD2021_N39W105.ZIP", 2000);
    dlg.AddJob(server.Url("/N38W105.SRTMGL1.hgt.zip"), "N38W105.SRTMGL1.hgt.zip", Srtm1);
    dlg.AddJob(server.Url("/USGS_1_n39w105.tif"), "USGS_1_n39w105.tif", Ned1);
    dlg.AddJob(server.Url("/USGS_13_n39w105.tif"), "USGS_13_n39w105.tif", Ned13);
    dlg.AddJob(server.Url("/NLCD2021_N39W105.ZIP"), "NLCD2021_N39W105.ZIP", Nlcd2021);

    EXPECT_EQ(dlg.Fetch(), FetchEnd::Completed);

    const std::map<std::string, std::string> expected{{"N38W105.SRTMGL1.hgt.zip", srtm},
                                                      {"USGS_1_n39w105.tif", ned},
                                                      {"USGS_13_n39w105.tif", ned13},
                                                      {"NLCD2021_N39W105.ZIP", nlcd}};
    EXPECT_EQ(dlg.workers.Seen(), expected);
    for (const auto& [name, content] : expected)
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(dlg.m_mapsDownloaded, 4);
    EXPECT_EQ(dlg.m_mapsToFetch, 4);
    EXPECT_EQ(dlg.m_mapsProcessed, 4);
    EXPECT_EQ(dlg.m_runningWorkers, 0);
    EXPECT_EQ(dlg.Text(IDC_PHASE), "Total MB downloaded = ");
    EXPECT_EQ(dlg.Text(IDC_DOWNLOAD_STATUS), "Downloaded map 4 of 4 ...... Download complete.");
    EXPECT_EQ(dlg.Text(IDC_PROCESS_STATUS), "Processed 4 maps ...... Processing complete.");
    EXPECT_EQ(dlg.m_downloadProgress->GetPos(), 4);
    EXPECT_EQ(dlg.m_processProgress->GetPos(), 4);
    // Each finished job counts what its transfer reported, not the planning estimate.
    for (const TileJob& job : dlg.m_jobs) {
        EXPECT_TRUE(job.finished && job.downloaded && job.processed);
        EXPECT_FALSE(job.inTransfer);
        EXPECT_EQ(job.bytesExpected, static_cast<std::int64_t>(expected.at(job.fileName).size()));
        EXPECT_EQ(job.bytesReceived, job.bytesExpected);
    }
    // The texts in the order a user sees them on the two status lines.
    std::vector<std::string> processed;
    for (const auto& [id, text] : dlg.texts)
        if (id == IDC_PROCESS_STATUS)
            processed.push_back(text);
    EXPECT_EQ(processed,
              (std::vector<std::string>{"Processed map 1 of 4", "Processed map 2 of 4",
                                        "Processed map 3 of 4", "Processed map 4 of 4",
                                        "Processed 4 maps ...... Processing complete."}));
    EXPECT_TRUE(backend.Boxes().empty());
}

// Only a 2xx answer is a tile: every other status and every broken transfer takes the failure
// path, with nothing left on disk and no worker started.
struct FailureCase {
    const char* name;
    DataType type;
    const char* behaviour;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.behaviour; }
};

class FailedTransferTest : public FetchTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedTransferTest, LeavesNothingBehindAndDropsTheTileFromTheCount) {
    const FailureCase& c = GetParam();
    Serve("good.tif");
    Serve("bad.tif", 100000);
    server.SetBehaviour("/bad.tif", c.behaviour);
    dlg.AddJob(server.Url("/good.tif"), "good.tif", c.type);
    dlg.AddJob(server.Url("/bad.tif"), "bad.tif", c.type);

    EXPECT_EQ(dlg.Fetch(), FetchEnd::Completed);

    EXPECT_FALSE(std::filesystem::exists("bad.tif"));
    EXPECT_EQ(dlg.workers.Seen().count("bad.tif"), 0u);
    EXPECT_EQ(dlg.workers.Seen().count("good.tif"), 1u);
    const TileJob& bad = dlg.m_jobs[1];
    EXPECT_TRUE(bad.finished);
    EXPECT_FALSE(bad.downloaded || bad.inTransfer || bad.processed);
    EXPECT_EQ(dlg.m_mapsToFetch, 1);
    EXPECT_EQ(dlg.m_mapsDownloaded, 1);
    EXPECT_EQ(dlg.plannedCountShown, 1);
    EXPECT_EQ(dlg.Text(IDC_DOWNLOAD_STATUS), "Downloaded map 1 of 1 ...... Download complete.");
    EXPECT_EQ(dlg.Text(IDC_PROCESS_STATUS), "Processed 1 map ...... Processing complete.");
    EXPECT_TRUE(backend.Boxes().empty()) << ::testing::PrintToString(BoxTexts());
}

INSTANTIATE_TEST_SUITE_P(
    StatusesAndBrokenTransfers, FailedTransferTest,
    ::testing::Values(FailureCase{"NotFound", Ned1, "status=404"},
                      FailureCase{"Forbidden", Srtm1, "status=403"},
                      FailureCase{"MovedForNed", Ned1, "status=301&location=/good.tif"},
                      FailureCase{"FoundForNed13", Ned13, "location=/good.tif"},
                      FailureCase{"ServerError", Nlcd2021, "status=500"},
                      FailureCase{"Unavailable", Srtm1, "status=503"},
                      FailureCase{"Unauthorised", Ned1, "status=401"},
                      FailureCase{"TooManyRequests", Ned13, "status=429"},
                      FailureCase{"BodyCutShort", Ned1, "truncate=5000"},
                      FailureCase{"ConnectionReset", Srtm1, "truncate=5000&reset=1"},
                      FailureCase{"ResetBeforeTheBody", Nlcd2021, "reset=1"},
                      FailureCase{"RedirectLoop", Srtm1, "location=/bad.tif"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchTest, ARedirectLoopEndsAfterThirtyRedirects) {
    server.SetBehaviour("/loop.zip", "location=/loop.zip");
    dlg.AddJob(server.Url("/loop.zip"), "loop.zip", Nlcd2021);

    dlg.Fetch();

    EXPECT_EQ(server.RequestsFor("/loop.zip").size(), 31u);
    EXPECT_EQ(dlg.Text(IDC_DOWNLOAD_STATUS), "Nothing found for the area specified.");
}

TEST_F(FetchTest, EveryTileFailingEndsWithNothingFound) {
    for (const char* name : {"a.tif", "b.tif", "c.tif"})
        dlg.AddJob(server.Url(std::string("/") + name), name, Ned1);

    dlg.Fetch();

    EXPECT_EQ(dlg.m_mapsToFetch, 0);
    EXPECT_EQ(dlg.Text(IDC_DOWNLOAD_STATUS), "Nothing found for the area specified.");
    EXPECT_EQ(dlg.Text(IDC_PROCESS_STATUS), "Processed 0 maps ...... Processing complete.");
    EXPECT_TRUE(dlg.workers.Seen().empty());
}

TEST_F(FetchTest, NoJobBecauseEveryTileIsOnDisk) {
    dlg.m_mapsExisting = 3;

    EXPECT_EQ(dlg.Fetch(), FetchEnd::Completed);

    EXPECT_EQ(dlg.Text(IDC_DOWNLOAD_STATUS), "These 3 maps have already been downloaded.");
    EXPECT_EQ(dlg.Text(IDC_PROCESS_STATUS), "Processed 0 maps ...... Processing complete.");
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(FetchTest, TilesAlreadyOnDiskAreNamedBesideTheDownloads) {
    dlg.m_mapsExisting = 2;
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        Serve(name);
        dlg.AddJob(server.Url(std::string("/") + name), name, Ned13);
    }

    dlg.Fetch();

    EXPECT_EQ(dlg.Text(IDC_DOWNLOAD_STATUS),
              "Downloaded map 3 of 3. 2 maps already existed... Download complete.");
}

TEST_F(FetchTest, SevenJobsRunAtMostFiveTransfersAtOnce) {
    for (int i = 0; i < 7; ++i) {
        const std::string name = "tile" + std::to_string(i) + ".tif";
        Serve(name);
        dlg.AddJob(server.Url("/" + name), name, Ned1);
    }
    // Each answer takes long enough that the first five are all in flight together.
    server.SetBehaviour("*", "delay=0.5");
    int mostInTransfer = 0;
    dlg.onTick = [&] {
        int inTransfer = 0;
        for (const TileJob& job : dlg.m_jobs)
            inTransfer += job.inTransfer;
        mostInTransfer = std::max(mostInTransfer, inTransfer);
    };

    dlg.Fetch();

    EXPECT_EQ(server.Requests().size(), 7u);
    EXPECT_EQ(server.MaxInFlight(), 5);
    EXPECT_LE(mostInTransfer, 5);
    EXPECT_EQ(dlg.workers.Seen().size(), 7u);
    EXPECT_EQ(dlg.Text(IDC_DOWNLOAD_STATUS), "Downloaded map 7 of 7 ...... Download complete.");
}

TEST_F(FetchTest, ABadTileAmongSevenLetsTheNextJobTakeItsSlot) {
    for (int i = 0; i < 7; ++i) {
        const std::string name = "tile" + std::to_string(i) + ".tif";
        if (i != 2)
            Serve(name);
        dlg.AddJob(server.Url("/" + name), name, Ned1);
    }

    dlg.Fetch();

    EXPECT_EQ(server.Requests().size(), 7u);
    EXPECT_EQ(dlg.m_mapsToFetch, 6);
    EXPECT_EQ(dlg.Text(IDC_DOWNLOAD_STATUS), "Downloaded map 6 of 6 ...... Download complete.");
}

// A file that cannot be made fails at once: no request, no DeleteFile, the next job goes on.
TEST_F(FetchTest, AJobWhoseFileCannotBeOpenedFailsWithoutATransfer) {
    Serve("ok.tif");
    Serve("lost.tif");
    dlg.AddJob(server.Url("/lost.tif"), "no-such-folder/lost.tif", Ned1);
    dlg.AddJob(server.Url("/ok.tif"), "ok.tif", Ned1);

    dlg.Fetch();

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: Error opeing file stream failed with "
                                                   "error 2: No such file or directory"});
    EXPECT_TRUE(server.RequestsFor("/lost.tif").empty());
    EXPECT_TRUE(dlg.m_jobs[0].finished);
    EXPECT_FALSE(dlg.m_jobs[0].inTransfer || dlg.m_jobs[0].downloaded);
    EXPECT_EQ(dlg.m_jobs[0].file, nullptr);
    EXPECT_EQ(dlg.m_mapsToFetch, 1);
    EXPECT_EQ(dlg.Text(IDC_DOWNLOAD_STATUS), "Downloaded map 1 of 1 ...... Download complete.");
}

TEST_F(FetchTest, AnExistingDownloadFileIsReplacedNotAppendedTo) {
    const std::string content = Serve("n.tif", 300);
    std::ofstream("n.tif") << std::string(5000, 'x');
    dlg.AddJob(server.Url("/n.tif"), "n.tif", Ned1);

    dlg.Fetch();

    EXPECT_EQ(dlg.workers.Seen().at("n.tif"), content);
}

// A silent server loses its slot; a slow but moving one does not. The stall limit is shortened
// from its minute so the test does not wait that long.
TEST_F(FetchTest, ASilentServerEndsTheTransferButATrickleDoesNot) {
    dlg.settings.stallTimeout = std::chrono::seconds(2);
    Serve("silent.tif", 200);
    Serve("slow.tif", 12);
    server.SetBehaviour("/silent.tif", "truncate=10&stall=30");
    server.SetBehaviour("/slow.tif", "trickle=0.3");
    dlg.AddJob(server.Url("/silent.tif"), "silent.tif", Ned1);
    dlg.AddJob(server.Url("/slow.tif"), "slow.tif", Ned1);

    dlg.Fetch();

    EXPECT_FALSE(std::filesystem::exists("silent.tif"));
    EXPECT_EQ(dlg.workers.Seen().count("silent.tif"), 0u);
    EXPECT_EQ(dlg.workers.Seen().at("slow.tif").size(), 12u);
    EXPECT_EQ(dlg.Text(IDC_DOWNLOAD_STATUS), "Downloaded map 1 of 1 ...... Download complete.");
}

// The window is served while a transfer is still arriving, not only between transfers.
TEST_F(FetchTest, TimerTicksArriveWhileATransferRuns) {
    Serve("slow.tif", 10);
    server.SetBehaviour("/slow.tif", "trickle=0.15");
    dlg.AddJob(server.Url("/slow.tif"), "slow.tif", Ned1);
    int ticksDuringTransfer = 0;
    dlg.onTick = [&] { ticksDuringTransfer += dlg.m_jobs[0].inTransfer; };

    dlg.Fetch();

    EXPECT_GT(ticksDuringTransfer, 0);
    EXPECT_GT(dlg.m_jobs[0].bytesReceived, 0);
}

TEST_F(FetchTest, AWorkerThatCannotStartCountsAsUnprocessedAndTheFetchStillEnds) {
    Serve("a.tif");
    Serve("b.tif");
    dlg.AddJob(server.Url("/a.tif"), "a.tif", Ned1);
    dlg.AddJob(server.Url("/b.tif"), "b.tif", Ned1);
    dlg.refuseWorkerFor = "b.tif";

    dlg.Fetch();

    EXPECT_EQ(dlg.m_mapsDownloaded, 2);
    EXPECT_EQ(dlg.m_mapsProcessed, 1);
    EXPECT_EQ(dlg.m_runningWorkers, 0);
    EXPECT_FALSE(std::filesystem::exists("b.tif"));
    EXPECT_EQ(dlg.Text(IDC_PROCESS_STATUS), "Processed 1 map ...... Processing complete.");
}

} // namespace
