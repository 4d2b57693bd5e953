// Whole transfer phases of a fetch against the HTTPS test server: what reaches the workers,
// what is left on disk, the counters, each tile's outcome and the final texts.

#include "tests/download/FetchHarness.h"
#include "tests/support/TestEnvironment.h"

using namespace download;
using namespace download_testing;

namespace {

// Follows four tiles, one for each of four data types, from the server to disk and into a fake
// worker, which reads the file and records its bytes under the file name. Serve() builds content
// from the name's length and the size, and both differ for all four files here, so a download
// handed to the wrong job would show up as a mismatch in Seen().
TEST_F(FetchTest, EveryDataTypeDownloadsIntoItsWorkerAndEndsWithTheCompleteTexts) {
    const std::string srtm = Serve("N38W105.SRTMGL1.hgt.zip", 3000);
    const std::string ned = Serve("USGS_1_n39w105.tif", 5000);
    const std::string ned13 = Serve("USGS_13_n39w105.tif", 7000);
    const std::string nlcd = Serve("NLCD2021_N39W105.ZIP", 2000);
    dlg.AddJob(server.Url("/N38W105.SRTMGL1.hgt.zip"), "N38W105.SRTMGL1.hgt.zip", Srtm1);
    dlg.AddJob(server.Url("/USGS_1_n39w105.tif"), "USGS_1_n39w105.tif", Ned1);
    dlg.AddJob(server.Url("/USGS_13_n39w105.tif"), "USGS_13_n39w105.tif", Ned13);
    dlg.AddJob(server.Url("/NLCD2021_N39W105.ZIP"), "NLCD2021_N39W105.ZIP", Nlcd2021);

    const FetchOutcome outcome = dlg.Fetch();

    const std::map<std::string, std::string> expected{{"N38W105.SRTMGL1.hgt.zip", srtm},
                                                      {"USGS_1_n39w105.tif", ned},
                                                      {"USGS_13_n39w105.tif", ned13},
                                                      {"NLCD2021_N39W105.ZIP", nlcd}};
    EXPECT_EQ(dlg.workers.Seen(), expected);
    // The fake worker deletes its download after reading it, as a real one does, so a name still
    // on disk here means that a worker never ran or that the file was put back afterwards.
    for (const auto& [name, content] : expected)
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(dlg.m_mapsDownloaded, 4);
    // AddJob raised this count to 4, and it stays there because no tile turned out to be absent
    // from the server.
    EXPECT_EQ(dlg.m_mapsToFetch, 4);
    EXPECT_EQ(dlg.m_mapsProcessed, 4);
    EXPECT_EQ(dlg.m_runningWorkers, 0);
    EXPECT_FALSE(outcome.cancelled);
    // An ASSERT, because the loop below would pass without checking anything if the list were
    // empty.
    ASSERT_EQ(outcome.tiles.size(), 4u);
    for (const TileResult& tile : outcome.tiles) {
        EXPECT_EQ(tile.outcome, TileOutcome::Processed) << tile.plan.fileName;
        EXPECT_EQ(tile.httpStatus, 200);
        EXPECT_EQ(tile.bytes, static_cast<std::int64_t>(expected.at(tile.plan.fileName).size()));
        EXPECT_EQ(tile.attempts, 1);
    }
    // Each finished job counts what its transfer reported, not the planning estimate.
    for (const TileJob& job : dlg.m_jobs) {
        EXPECT_TRUE(job.transfer.finished && job.transfer.downloaded && job.worker.processed);
        EXPECT_FALSE(job.transfer.inTransfer);
        // AddJob fills the estimate from the data type, far from these few thousand bytes, so the
        // two sides agree only if the real size has replaced it: 3000 and 3000 for the SRTM file.
        EXPECT_EQ(job.transfer.bytesExpected, job.transfer.bytesReceived);
    }
    EXPECT_EQ(dlg.FinalDownload(), "Downloaded map 4 of 4 ...... Download complete.");
    EXPECT_EQ(dlg.FinalProcess(), "Processed 4 maps ...... Processing complete.");
    EXPECT_TRUE(backend.Boxes().empty());
}

// Only a 2xx answer is a tile. 301, 403 and 404 mean the server has no such tile: the tile
// leaves the count. Every other status and every broken transfer is a failure with its reason:
// the tile stays in the count, and the final text says it could not be fetched. A failure of
// the moment is tried four more times first (Retried); one that would only repeat is not.
constexpr int Once = 1;
// Counts attempts, not retries: the first one plus four more. The four come from the default
// TransferSettings, since the fixture shortens only the delay between retries, so a changed
// default has to be followed here.
constexpr int Retried = 5;

// One row of the table below. The behaviour is passed to the test server as it stands, with
// several settings joined by "&", and the reason is compared to the letter. The name becomes part
// of the test's name, so it must be unique in the table and hold only characters that GoogleTest
// accepts there.
struct FailureCase {
    const char* name;
    DataType type;
    const char* behaviour;
    TileOutcome outcome;
    const char* reason;
    int attempts;
    // GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
    // failing case would be shown as a dump of the struct's bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.behaviour; }
};

// FetchTest is already a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base. Each case gets its own sandbox, server and dialog.
class FailedTransferTest : public FetchTest, public ::testing::WithParamInterface<FailureCase> {};

// Runs a good tile beside the bad one, so that each case also shows that the failure neither stops
// nor spoils its neighbour. The good tile is added first, which is why the bad one is found at
// index 1 in both the jobs and the results.
TEST_P(FailedTransferTest, LeavesNothingBehindAndEndsWithItsReason) {
    const FailureCase& c = GetParam();
    if (std::string(c.behaviour).find("reset=1") != std::string::npos &&
        testing_support::UnderWine())
        GTEST_SKIP() << "Wine: a connection reset by the server arrives as an orderly close";
    // Also the target of two redirect rows. If a NED redirect were followed, the bad tile would
    // arrive with these bytes and count as downloaded.
    Serve("good.tif");
    // Larger than the 5000 bytes at which the truncating rows stop, so those bodies really do end
    // early.
    Serve("bad.tif", 100000);
    server.SetBehaviour("/bad.tif", c.behaviour);
    dlg.AddJob(server.Url("/good.tif"), "good.tif", c.type);
    dlg.AddJob(server.Url("/bad.tif"), "bad.tif", c.type);

    const FetchOutcome outcome = dlg.Fetch();

    // A failed tile gives up its partial file and validator too, unlike a cancelled one, whose
    // .part stays for the next fetch to resume.
    for (const char* name : {"bad.tif", "bad.tif.part", "bad.tif.part.validator"})
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(dlg.workers.Seen().count("bad.tif"), 0u);
    EXPECT_EQ(dlg.workers.Seen().count("good.tif"), 1u);
    const TileJob& bad = dlg.m_jobs[1];
    EXPECT_TRUE(bad.transfer.finished);
    EXPECT_FALSE(bad.transfer.downloaded || bad.transfer.inTransfer || bad.worker.processed);
    EXPECT_EQ(outcome.tiles[1].outcome, c.outcome);
    EXPECT_EQ(outcome.tiles[1].reason, c.reason);
    // Zero even in the truncating rows, where 5000 bytes may have come in on each attempt: bytes
    // of a failed transfer are not reported.
    EXPECT_EQ(outcome.tiles[1].bytes, 0);
    EXPECT_EQ(outcome.tiles[1].attempts, c.attempts);
    // One attempt may ask for the same address many times when it is redirected to itself, so
    // requests equal attempts only in rows without a redirect.
    if (std::string(c.behaviour).find("location") == std::string::npos) {
        EXPECT_EQ(server.RequestsFor("/bad.tif").size(), static_cast<std::size_t>(c.attempts));
    }
    EXPECT_EQ(dlg.m_mapsDownloaded, 1);
    // An absent tile takes the total from 2 down to 1, giving "1 of 1" and a complete download. A
    // failed one leaves it at 2, giving "1 of 2".
    if (c.outcome == TileOutcome::NotOnServer) {
        EXPECT_EQ(dlg.m_mapsToFetch, 1);
        EXPECT_EQ(dlg.FinalDownload(),
                  "Downloaded map 1 of 1 ...... Download complete. 1 not on the server.");
    } else {
        EXPECT_EQ(dlg.m_mapsToFetch, 2);
        EXPECT_EQ(dlg.FinalDownload(), "Downloaded map 1 of 2 ...... 1 map could not be fetched.");
    }
    // The same for both kinds of end: a tile that never reached a worker is not a processing
    // failure.
    EXPECT_EQ(dlg.FinalProcess(), "Processed 1 map ...... Processing complete.");
    EXPECT_TRUE(backend.Boxes().empty()) << ::testing::PrintToString(BoxTexts());
}

constexpr TileOutcome Absent = TileOutcome::NotOnServer;
constexpr TileOutcome Failed = TileOutcome::TransferFailed;

// The data type matters in several rows. The NED rows end on the redirect's own status, while the
// SRTM loop is followed until the redirect limit. The size limit and its wording also belong to
// the type: 600 MB for NED 1/3", 100 MB for SRTM. Changing a row's type can therefore change its
// reason as well.
INSTANTIATE_TEST_SUITE_P(
    StatusesAndBrokenTransfers, FailedTransferTest,
    ::testing::Values(
        FailureCase{"NotFound", Ned1, "status=404", Absent, "HTTP 404", Once},
        FailureCase{"Forbidden", Srtm1, "status=403", Absent, "HTTP 403", Once},
        FailureCase{"MovedForNed", Ned1, "status=301&location=/good.tif", Absent, "HTTP 301", Once},
        FailureCase{"FoundForNed13", Ned13, "location=/good.tif", Failed,
                    "HTTP 302 from the server", Once},
        FailureCase{"ServerError", Nlcd2021, "status=500", Failed, "HTTP 500 from the server",
                    Retried},
        FailureCase{"Unavailable", Srtm1, "status=503", Failed, "HTTP 503 from the server",
                    Retried},
        FailureCase{"Unauthorised", Ned1, "status=401", Failed, "HTTP 401 from the server", Once},
        FailureCase{"TooManyRequests", Ned13, "status=429", Failed, "HTTP 429 from the server",
                    Retried},
        FailureCase{"BodyCutShort", Ned1, "truncate=5000", Failed, "the body was cut short",
                    Retried},
        FailureCase{"ConnectionReset", Srtm1, "truncate=5000&reset=1", Failed,
                    "the connection was reset", Retried},
        FailureCase{"ResetBeforeTheBody", Nlcd2021, "reset=1", Failed, "the connection was reset",
                    Retried},
        FailureCase{"RedirectLoop", Srtm1, "location=/bad.tif", Failed, "too many redirects", Once},
        FailureCase{"AnnouncedSizeOverTheLimit", Ned13, "length=1000000000000000", Failed,
                    "larger than any NED 1/3\" tile (600 MB)", Once},
        FailureCase{"EndlessBody", Srtm1, "endless=1", Failed, "larger than any SRTM tile (100 MB)",
                    Once}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchTest, ARedirectLoopEndsAfterThirtyRedirects) {
    server.SetBehaviour("/loop.zip", "location=/loop.zip");
    dlg.AddJob(server.Url("/loop.zip"), "loop.zip", Nlcd2021);

    dlg.Fetch();

    // The first request plus thirty followed redirects. A retry of the loop would add another 31,
    // so this also shows that it was tried once.
    EXPECT_EQ(server.RequestsFor("/loop.zip").size(), 31u);
    // With no tile downloaded, the text gives the reason itself instead of a count of failures.
    EXPECT_EQ(dlg.FinalDownload(), "No map could be downloaded: too many redirects.");
}

// Nothing is served under these names, so each job is dropped from the total, 3 down to 0. The
// text must then speak of nothing found rather than of a failure.
TEST_F(FetchTest, EveryTileAbsentFromTheServerEndsWithNothingFound) {
    for (const char* name : {"a.tif", "b.tif", "c.tif"})
        dlg.AddJob(server.Url(std::string("/") + name), name, Ned1);

    dlg.Fetch();

    EXPECT_EQ(dlg.m_mapsToFetch, 0);
    EXPECT_EQ(dlg.FinalDownload(), "Nothing found for the area specified. 3 not on the server.");
    EXPECT_EQ(dlg.FinalProcess(), "Processed 0 maps ...... Processing complete.");
    EXPECT_TRUE(dlg.workers.Seen().empty());
}

TEST_F(FetchTest, NoJobBecauseEveryTileIsOnDisk) {
    // Set by hand in place of planning. With no job added, this count alone makes the text differ
    // from "Nothing found".
    dlg.m_mapsExisting = 3;

    dlg.Fetch();

    EXPECT_EQ(dlg.FinalDownload(), "These 3 maps have already been downloaded.");
    EXPECT_EQ(dlg.FinalProcess(), "Processed 0 maps ...... Processing complete.");
    EXPECT_TRUE(server.Requests().empty());
}

// Present, fine, absent, failed in the transfer and failed in the worker, in one box.
TEST_F(FetchTest, AMixedBoxCountsEachKindOfEndApart) {
    if (testing_support::UnderWine())
        GTEST_SKIP() << "Wine: a connection reset by the server arrives as an orderly close";
    // Feeds only the wording "2 maps already existed". The Present result comes from the list of
    // present tiles, which holds one entry, so the two numbers differ on purpose below.
    dlg.m_mapsExisting = 2;
    planning::PlannedTile present;
    // The jobs get indices 0 to 3 from AddJob, so index 100 puts this tile last in plan order.
    present.index = 100;
    present.code = "present";
    dlg.m_presentTiles.push_back(present);
    Serve("fine.tif");
    const std::string broken = Serve("broken.tif", 777);
    Serve("reset.tif", 50000);
    server.SetBehaviour("/reset.tif", "truncate=100&reset=1");
    // Matches on the whole content, so the 777 bytes must differ from those of every other served
    // file. Set it before Fetch(), because the workers read it without taking the lock.
    dlg.workers.FailOn(broken, "not a 1-band Float32 raster");
    for (const char* name : {"fine.tif", "absent.tif", "reset.tif", "broken.tif"})
        dlg.AddJob(server.Url(std::string("/") + name), name, Ned13);

    const FetchOutcome outcome = dlg.Fetch();

    EXPECT_EQ(outcome.Count(TileOutcome::Present), 1);
    EXPECT_EQ(outcome.Count(TileOutcome::Processed), 1);
    EXPECT_EQ(outcome.Count(TileOutcome::NotOnServer), 1);
    EXPECT_EQ(outcome.Count(TileOutcome::TransferFailed), 1);
    EXPECT_EQ(outcome.Count(TileOutcome::ProcessingFailed), 1);
    EXPECT_EQ(outcome.tiles.back().plan.code, "present"); // plan order
    // The reset tile comes before the broken one in plan order, and the absent tile ahead of both
    // does not count as a failure.
    EXPECT_EQ(outcome.FirstFailure(), "the connection was reset");
    EXPECT_EQ(
        dlg.FinalDownload(),
        // The worker's failure is among those that could not be fetched, not also among
        // the downloaded: 1 + 2 of 3.
        "Downloaded map 1 of 3. 2 maps already existed... 2 maps could not be fetched. 1 not on "
        "the server.");
    // Only the broken tile is counted here; the reset one never reached a worker.
    EXPECT_EQ(dlg.FinalProcess(), "Processed 1 map ...... 1 map could not be processed.");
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
            inTransfer += job.transfer.inTransfer;
        // Ticks come every 500 ms and only sample the jobs, so this may miss the peak. That is why
        // it is checked as an upper bound, while the server's own count must be exactly 5.
        mostInTransfer = std::max(mostInTransfer, inTransfer);
    };

    dlg.Fetch();

    EXPECT_EQ(server.Requests().size(), 7u);
    EXPECT_EQ(server.MaxInFlight(), 5);
    EXPECT_LE(mostInTransfer, 5);
    EXPECT_EQ(dlg.workers.Seen().size(), 7u);
    EXPECT_EQ(dlg.FinalDownload(), "Downloaded map 7 of 7 ...... Download complete.");
}

TEST_F(FetchTest, ABadTileAmongSevenLetsTheNextJobTakeItsSlot) {
    for (int i = 0; i < 7; ++i) {
        const std::string name = "tile" + std::to_string(i) + ".tif";
        if (i != 2)
            Serve(name);
        dlg.AddJob(server.Url("/" + name), name, Ned1);
    }

    dlg.Fetch();

    // The missing tile2.tif was asked for once, and both jobs beyond the first five slots still
    // got their turn.
    EXPECT_EQ(server.Requests().size(), 7u);
    EXPECT_EQ(dlg.m_mapsToFetch, 6);
    EXPECT_EQ(dlg.FinalDownload(),
              "Downloaded map 6 of 6 ...... Download complete. 1 not on the server.");
}

// A file that cannot be made fails at once: no request, no DeleteFile, the next job goes on.
TEST_F(FetchTest, AJobWhoseFileCannotBeOpenedFailsWithoutATransfer) {
    Serve("ok.tif");
    Serve("lost.tif");
    // The folder does not exist in the sandbox, so creating the .part file inside it fails before
    // the network is involved.
    dlg.AddJob(server.Url("/lost.tif"), "no-such-folder/lost.tif", Ned1);
    dlg.AddJob(server.Url("/ok.tif"), "ok.tif", Ned1);

    const FetchOutcome outcome = dlg.Fetch();

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: Error opeing file stream failed with "
                                                   "error 2: No such file or directory"});
    EXPECT_TRUE(server.RequestsFor("/lost.tif").empty());
    // Finished without ever having been in transfer: the job must still count as ended, or the
    // fetch would go on waiting for it.
    EXPECT_TRUE(dlg.m_jobs[0].transfer.finished);
    EXPECT_FALSE(dlg.m_jobs[0].transfer.inTransfer || dlg.m_jobs[0].transfer.downloaded);
    EXPECT_EQ(dlg.m_jobs[0].transfer.file, nullptr);
    EXPECT_EQ(outcome.tiles[0].reason,
              "could not create no-such-folder/lost.tif.part: no such file or directory");
    EXPECT_EQ(dlg.FinalDownload(), "Downloaded map 1 of 2 ...... 1 map could not be fetched.");
}

TEST_F(FetchTest, AnExistingDownloadFileIsReplacedNotAppendedTo) {
    const std::string content = Serve("n.tif", 300);
    std::ofstream("n.tif") << std::string(5000, 'x');
    dlg.AddJob(server.Url("/n.tif"), "n.tif", Ned1);

    dlg.Fetch();

    // Appending would give 5300 bytes, and writing over the old file without truncating it would
    // leave 4700 of the x's behind the new 300.
    EXPECT_EQ(dlg.workers.Seen().at("n.tif"), content);
}

// A silent server loses its slot; a slow but moving one does not. The stall limit is shortened
// from its minute so the test does not wait that long.
TEST_F(FetchTest, ASilentServerEndsTheTransferButATrickleDoesNot) {
    dlg.settings.stallTimeout = std::chrono::seconds(2);
    dlg.settings.retries = 0; // a stall is retried like any failure of the moment
    Serve("silent.tif", 200);
    Serve("slow.tif", 12);
    server.SetBehaviour("/silent.tif", "truncate=10&stall=30");
    server.SetBehaviour("/slow.tif", "trickle=0.3");
    dlg.AddJob(server.Url("/silent.tif"), "silent.tif", Ned1);
    dlg.AddJob(server.Url("/slow.tif"), "slow.tif", Ned1);

    const FetchOutcome outcome = dlg.Fetch();

    EXPECT_FALSE(std::filesystem::exists("silent.tif"));
    EXPECT_EQ(dlg.workers.Seen().count("silent.tif"), 0u);
    EXPECT_EQ(dlg.workers.Seen().at("slow.tif").size(), 12u);
    // The seconds in this text follow the stallTimeout set above, so the two must be changed
    // together.
    EXPECT_EQ(outcome.tiles[0].reason, "no data for 2 s");
}

// The window is served while a transfer is still arriving, not only between transfers, and
// the transfer's progress is told as it goes.
TEST_F(FetchTest, TimerTicksAndProgressArriveWhileATransferRuns) {
    Serve("slow.tif", 10);
    server.SetBehaviour("/slow.tif", "trickle=0.15");
    dlg.AddJob(server.Url("/slow.tif"), "slow.tif", Ned1);
    int ticksDuringTransfer = 0;
    // Adds 1 only for ticks that fall while the transfer is running. The job must already exist,
    // since the lambda reads m_jobs[0] at each tick.
    dlg.onTick = [&] { ticksDuringTransfer += dlg.m_jobs[0].transfer.inTransfer; };

    dlg.Fetch();

    EXPECT_GT(ticksDuringTransfer, 0);
    EXPECT_GT(dlg.m_jobs[0].transfer.bytesReceived, 0);
    // The exact list also shows that there was no retry and that the worker's end is told after
    // the transfer's.
    EXPECT_EQ(dlg.events,
              (std::vector<std::string>{"started slow.tif", "transfer slow.tif downloaded",
                                        "worker slow.tif processed"}));
}

TEST_F(FetchTest, AWorkerThatCannotStartFailsTheTileAndTheFetchStillEnds) {
    Serve("a.tif");
    Serve("b.tif");
    dlg.AddJob(server.Url("/a.tif"), "a.tif", Ned1);
    dlg.AddJob(server.Url("/b.tif"), "b.tif", Ned1);
    // Makes the dialog's StartWorker return false before any fake worker thread is created.
    dlg.refuseWorkerFor = "b.tif";

    const FetchOutcome outcome = dlg.Fetch();

    EXPECT_EQ(dlg.m_mapsDownloaded, 2);
    EXPECT_EQ(dlg.m_mapsProcessed, 1);
    // The refused worker must not keep a slot, since the fetch waits for its running workers
    // before it ends.
    EXPECT_EQ(dlg.m_runningWorkers, 0);
    // No fake worker ran for this tile to delete its file, so the engine itself has to remove the
    // download.
    EXPECT_FALSE(std::filesystem::exists("b.tif"));
    EXPECT_EQ(outcome.tiles[1].outcome, TileOutcome::ProcessingFailed);
    EXPECT_EQ(dlg.FinalProcess(), "Processed 1 map ...... 1 map could not be processed.");
}

} // namespace
