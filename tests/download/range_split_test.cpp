// The last large download of a fetch shares its rest with range pieces in the free transfer
// slots, and the worker still gets exactly the file; a server that does not offer ranges, or
// answers a piece with something else than its range, gets one transfer as before.

#include "download/RangeSplit.h"
#include "download/ResumeProof.h"
#include "download/SplitSet.h"
#include "tests/download/FetchHarness.h"

#include <set>

using namespace download;
using namespace download_testing;

namespace {

namespace fs = std::filesystem;
using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The hidden piece files left anywhere in the downloads' directory.
std::vector<std::string> PieceFiles(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string().find(".kestrune-") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

std::vector<std::string> RangesAsked(const std::vector<testing_support::ServedRequest>& requests) {
    std::vector<std::string> ranges;
    for (const auto& request : requests)
        ranges.push_back(request.range);
    return ranges;
}

// What the end of a piece means for its tile: the split set decides, the loop acts.
TEST(SplitSteps, APieceEndsItsSplitOnlyWhenItsWholeRangeCame) {
    using Outcome = TileOutcome;
    const struct {
        const char* what;
        bool refused;
        std::int64_t received; // of the piece's 100 bytes
        Outcome outcome;
        bool transient, overLimit;
        SplitStep step;
    } cases[] = {
        {"its whole range", false, 100, Outcome::Pending, false, false, SplitStep::PieceDone},
        {"another version or a 200", true, 0, Outcome::Pending, false, false, SplitStep::Abandon},
        {"ended early", false, 60, Outcome::Pending, false, false, SplitStep::Abandon},
        {"broke off", false, 60, Outcome::TransferFailed, true, false, SplitStep::Abandon},
        {"more than its range", false, 100, Outcome::TransferFailed, false, true,
         SplitStep::Abandon},
        {"refused as another try would be", false, 0, Outcome::TransferFailed, false, false,
         SplitStep::FailTile},
        {"the server says it has none", false, 0, Outcome::NotOnServer, false, false,
         SplitStep::FailTile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TileTransfer piece;
        piece.piece = {1000, 1099, 5000, "\"v1\"", c.refused};
        piece.fileBytes = c.received;
        TransferFacts facts;
        facts.overLimit = c.overLimit;
        const TransferVerdict verdict{c.outcome, "", c.transient};
        EXPECT_EQ(SplitSet::AfterPiece(piece, facts, verdict), c.step);
    }
}

struct PlanCase {
    const char* name;
    std::int64_t total, received;
    bool acceptsRanges;
    int freeSlots;
    std::int64_t stopAt;
    Ranges pieces;
    friend void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }
};

class PlanSplitTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanSplitTest, SharesTheRestInEqualRangesToTheLastByte) {
    const PlanCase& c = GetParam();
    TileTransfer transfer;
    transfer.acceptsRanges = c.acceptsRanges;
    transfer.responseStatus = 200;
    transfer.inTransfer = true;
    transfer.totalSize = c.total;
    transfer.fileBytes = c.received;
    transfer.rangeValidator = "\"v1\"";
    const SplitPlan plan = PlanSplit(transfer, c.freeSlots);
    EXPECT_EQ(plan.pieces, c.pieces);
    if (!c.pieces.empty()) {
        EXPECT_EQ(plan.stopAt, c.stopAt);
    }
}

constexpr std::int64_t MiB = 1 << 20;
INSTANTIATE_TEST_SUITE_P(
    Plans, PlanSplitTest,
    ::testing::Values(
        PlanCase{"FourPieces",
                 40 * MiB + 3,
                 0,
                 true,
                 4,
                 8 * MiB,
                 {{8 * MiB, 16 * MiB - 1},
                  {16 * MiB, 24 * MiB - 1},
                  {24 * MiB, 32 * MiB - 1},
                  {32 * MiB, 40 * MiB + 2}}},
        // Pieces of at least 4 MiB: 12 MiB left makes three parts however many slots are free.
        PlanCase{"FewerPiecesThanSlots",
                 20 * MiB,
                 8 * MiB,
                 true,
                 4,
                 12 * MiB,
                 {{12 * MiB, 16 * MiB - 1}, {16 * MiB, 20 * MiB - 1}}},
        PlanCase{"TooLittleLeft", 20 * MiB, 13 * MiB, true, 4, -1, {}},
        PlanCase{"NoRanges", 40 * MiB, 0, false, 4, -1, {}},
        PlanCase{"NoFreeSlot", 40 * MiB, 0, true, 0, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One large tile on a link limited per connection, as the server answers its pieces.
struct SplitCase {
    const char* name;
    const char* behaviour;
    int pieceRequests;             // most requests that name a last byte
    std::vector<std::string> rest; // the requests after the pieces: their Range
    TileOutcome outcome;
    // The pieces end the split when they are answered; on a loaded machine the tile's own
    // transfer may have stopped at the split point before that, and its rest then comes as
    // one transfer from there.
    bool stopMayComeFirst = false;
    friend void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }
};

class RangeSplitTest : public FetchTest, public ::testing::WithParamInterface<SplitCase> {};

constexpr std::int64_t Size = 24'000'000;

TEST_P(RangeSplitTest, TheWorkerGetsExactlyTheFile) {
    const SplitCase& c = GetParam();
    dlg.settings.splitMinRest = std::chrono::milliseconds(0); // tiles this small split too
    const std::string content = Serve("big.tif", Size);
    server.SetBehaviour("/big.tif", c.behaviour);
    // Counted in the megabyte sums as the dialog's own jobs are.
    dlg.AddJob(server.Url("/big.tif"), "big.tif", Ned13).transfer.totals = &dlg.m_bytes;
    std::int64_t mostReceived = 0;
    dlg.onTick = [&] {
        mostReceived = std::max(mostReceived, dlg.m_bytes.received);
        EXPECT_LE(dlg.m_bytes.received, dlg.m_bytes.expected);
    };

    const FetchOutcome outcome = dlg.Fetch();

    const auto requests = server.RequestsFor("/big.tif");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].range, "");
    int pieces = 0;
    std::set<std::string> validators;
    std::int64_t splitPoint = -1;
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < requests.size(); ++i) {
        const std::string& range = requests[i].range;
        if (!range.empty() && range.back() != '-') {
            ++pieces;
            validators.insert(requests[i].ifRange);
            const std::int64_t first = std::stoll(range.substr(6));
            splitPoint = splitPoint < 0 ? first : std::min(splitPoint, first);
        } else {
            rest.push_back(range.empty() ? "whole" : range);
        }
    }
    // Every piece names the one version the tile's own answer came with.
    if (pieces > 0) {
        EXPECT_EQ(validators.size(), 1u);
        EXPECT_NE(*validators.begin(), "");
    }
    // How many pieces reach the server depends on how much of the file had arrived when the
    // split was planned, and on how soon a refused piece stops its siblings: on a loaded
    // machine fewer than the free slots. The sizes of the pieces are the plan's own test.
    if (c.pieceRequests == 0) {
        EXPECT_EQ(pieces, 0) << ::testing::PrintToString(RangesAsked(requests));
    } else {
        EXPECT_GE(pieces, 1) << ::testing::PrintToString(RangesAsked(requests));
        EXPECT_LE(pieces, c.pieceRequests) << ::testing::PrintToString(RangesAsked(requests));
    }
    std::vector<std::string> expectedRest = c.rest;
    if (c.stopMayComeFirst && rest.size() == 1)
        expectedRest = {"split point"};
    ASSERT_EQ(rest.size(), expectedRest.size()) << ::testing::PrintToString(RangesAsked(requests));
    // A resumed rest starts where the tile's own transfer stopped (the first piece's byte),
    // less the bytes it asks again to prove that it continues them.
    for (std::size_t i = 0; i < rest.size(); ++i)
        EXPECT_EQ(rest[i],
                  expectedRest[i] == "split point"
                      ? "bytes=" + std::to_string(splitPoint - ResumeOverlap(splitPoint)) + "-"
                      : expectedRest[i]);
    EXPECT_LE(server.MaxInFlight(), MaxTransfers);
    EXPECT_LE(mostReceived, Size);

    const TileResult& tile = outcome.tiles.at(0);
    EXPECT_EQ(tile.outcome, c.outcome) << tile.reason;
    if (c.outcome == TileOutcome::Processed) {
        const auto seen = dlg.workers.Seen();
        ASSERT_EQ(seen.count("big.tif"), 1u);
        EXPECT_TRUE(seen.at("big.tif") == content) << "not the file's bytes";
        EXPECT_EQ(tile.bytes, Size);
        EXPECT_EQ(dlg.m_bytes.received, Size);
        EXPECT_EQ(dlg.m_bytes.expected, Size);
    } else {
        EXPECT_FALSE(tile.reason.empty());
    }
    // One tile, one start and one end, however many pieces it had.
    const auto count = [&](const std::string& prefix) {
        return std::count_if(dlg.events.begin(), dlg.events.end(),
                             [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("started big.tif"), 1);
    EXPECT_EQ(count("transfer big.tif"), 1);
    EXPECT_TRUE(PieceFiles(sandbox.Root()).empty())
        << ::testing::PrintToString(PieceFiles(sandbox.Root()));
    for (const char* name : {"big.tif.part", "big.tif.part.validator"})
        EXPECT_FALSE(fs::exists(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RangeSplitTest,
    ::testing::Values(
        SplitCase{"SplitIntoFive", "ranges=1&rate=16000000", 4, {}, TileOutcome::Processed},
        SplitCase{"NoAcceptRanges", "rate=16000000", 0, {}, TileOutcome::Processed},
        // The server ignores the ranges (or has another version by now): one transfer.
        SplitCase{"PieceAnswered200",
                  "ranges=1&rate=16000000&rangestatus=200",
                  4,
                  {},
                  TileOutcome::Processed,
                  true},
        SplitCase{"ValidatorChanged",
                  "ranges=1&rate=16000000&etag=\"v0\"&times=1",
                  4,
                  {},
                  TileOutcome::Processed,
                  true},
        // A piece fails for a moment after the tile's transfer has reached the split point:
        // the rest comes as one transfer from there.
        SplitCase{"PieceBusyAfterTheStop",
                  "ranges=1&rate=16000000&rangestatus=503&rangedelay=1.5",
                  4,
                  {"split point"},
                  TileOutcome::Processed},
        // A failure another attempt would repeat fails the tile, as one transfer would.
        SplitCase{"PieceForbidden",
                  "ranges=1&rate=16000000&rangestatus=403",
                  4,
                  {},
                  TileOutcome::TransferFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchTest, SeveralLargeTilesShareFiveTransfersAndEachArrivesWhole) {
    dlg.settings.splitMinRest = std::chrono::milliseconds(0); // tiles this small split too
    server.SetBehaviour("*", "ranges=1&rate=16000000");
    std::map<std::string, std::string> contents;
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        contents[name] = Serve(name, Size);
        dlg.AddJob(server.Url(std::string("/") + name), name, Ned13);
    }

    const FetchOutcome outcome = dlg.Fetch();

    int pieces = 0;
    for (const auto& request : server.Requests())
        pieces += !request.range.empty() && request.range.back() != '-';
    EXPECT_GT(pieces, 0);
    EXPECT_LE(server.MaxInFlight(), MaxTransfers);
    EXPECT_EQ(outcome.Count(TileOutcome::Processed), 3);
    const auto seen = dlg.workers.Seen();
    for (const auto& [name, content] : contents) {
        ASSERT_EQ(seen.count(name), 1u) << name;
        EXPECT_TRUE(seen.at(name) == content) << name << " is not the file's bytes";
    }
    EXPECT_TRUE(PieceFiles(sandbox.Root()).empty());
}

TEST_F(FetchTest, CancelDuringASplitLeavesNoPieceFile) {
    dlg.settings.splitMinRest = std::chrono::milliseconds(0); // tiles this small split too
    Serve("big.tif", Size);
    server.SetBehaviour("/big.tif", "ranges=1&rate=2000000");
    dlg.AddJob(server.Url("/big.tif"), "big.tif", Ned13);
    dlg.onTick = [&] {
        if (server.RequestsFor("/big.tif").size() > 1 && !PieceFiles(sandbox.Root()).empty())
            platform::PostQuitMessage(0);
    };

    const FetchOutcome outcome = dlg.Fetch();

    EXPECT_GT(server.RequestsFor("/big.tif").size(), 1u);
    EXPECT_EQ(outcome.tiles.at(0).outcome, TileOutcome::Cancelled);
    EXPECT_TRUE(PieceFiles(sandbox.Root()).empty())
        << ::testing::PrintToString(PieceFiles(sandbox.Root()));
    // The tile's own .part (the file's first bytes) stays with its validator, for a resume.
    EXPECT_FALSE(fs::exists("big.tif"));
    EXPECT_TRUE(fs::exists("big.tif.part"));
    EXPECT_TRUE(fs::exists("big.tif.part.validator"));
}

} // namespace

namespace {

// On a fast link the pieces' connections would cost more than they save: a rest that its own
// connection brings within the two seconds is left to it. Judged from the rate the transfer
// has shown, never before it has run half a second.
struct SoonCase {
    const char* name;
    std::int64_t rest, arrived;
    double elapsed, minRest;
    bool worth;
    friend void PrintTo(const SoonCase& c, std::ostream* out) { *out << c.name; }
};

class RestSoonTest : public ::testing::TestWithParam<SoonCase> {};

TEST_P(RestSoonTest, OnlyASlowRestIsShared) {
    const SoonCase& c = GetParam();
    EXPECT_EQ(RestWorthPieces(c.rest, c.arrived, c.elapsed, c.minRest), c.worth);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RestSoonTest,
    ::testing::Values(
        // 16 MB/s: 16 MB of rest comes in one second.
        SoonCase{"FastLinkBringsItSoon", 16'000'000, 16'000'000, 1.0, 2.0, false},
        SoonCase{"SlowLinkWouldTakeLonger", 16'000'000, 1'000'000, 1.0, 2.0, true},
        SoonCase{"RateNotShownYet", 16'000'000, 1'000, 0.1, 2.0, false},
        SoonCase{"NothingArrivedYet", 16'000'000, 0, 5.0, 2.0, false},
        SoonCase{"AnyRestWhenNoMinimum", 1, 16'000'000, 0.0, 0.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule as the fetch applies it: however the machine is loaded, a rest that its connection
// brings within an hour is never shared, and the tile comes in its one transfer.
TEST_F(FetchTest, ARestItsOwnConnectionBringsSoonIsNotSplit) {
    dlg.settings.splitMinRest = std::chrono::hours(1);
    const std::string content = Serve("big.tif", Size);
    server.SetBehaviour("/big.tif", "ranges=1&rate=16000000");
    dlg.AddJob(server.Url("/big.tif"), "big.tif", Ned13);

    dlg.Fetch();

    EXPECT_EQ(server.RequestsFor("/big.tif").size(), 1u);
    EXPECT_TRUE(dlg.workers.Seen().at("big.tif") == content);
}

} // namespace
