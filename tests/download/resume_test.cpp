// A download that broke off continues where it stopped, on a retry and in the next fetch after
// a crash, but only when the server still has the same file and sends the rest that fits.

#include "tests/download/FetchHarness.h"

using namespace download;
using namespace download_testing;

namespace {

using Answers = std::vector<std::pair<int, std::int64_t>>;

TEST_F(FetchTest, ALargeTileCutAt80PercentResumesAndReceivesOnlyTheRest) {
    constexpr std::int64_t Size = 20'000'000;
    const std::string content = Serve("big.tif", Size);
    server.SetBehaviour("/big.tif", "cut=80&times=1");
    dlg.AddJob(server.Url("/big.tif"), "big.tif", Ned13);

    const FetchOutcome outcome = dlg.Fetch();

    const auto requests = server.RequestsFor("/big.tif");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].range, "");
    EXPECT_EQ(requests[1].range, "bytes=16000000-");
    EXPECT_NE(requests[1].ifRange, "");
    EXPECT_EQ(server.AnswersFor("/big.tif"), (Answers{{200, 16'000'000}, {206, 4'000'000}}));
    EXPECT_TRUE(dlg.workers.Seen().at("big.tif") == content);
    EXPECT_EQ(outcome.tiles.at(0).outcome, TileOutcome::Processed);
    EXPECT_EQ(outcome.tiles[0].bytes, Size);
    EXPECT_EQ(outcome.tiles[0].attempts, 2);
    for (const char* name : {"big.tif.part", "big.tif.part.validator"})
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

TEST_F(FetchTest, AFileChangedOnTheServerStartsAgainFromZero) {
    const std::string content = Serve("t.tif", 100000);
    // The first answer comes from a version of the file the server no longer has.
    server.SetBehaviour("/t.tif", "cut=50&etag=\"old\"&times=1");
    dlg.AddJob(server.Url("/t.tif"), "t.tif", Ned1);

    dlg.Fetch();

    const auto requests = server.RequestsFor("/t.tif");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, "bytes=50000-");
    EXPECT_EQ(requests[1].ifRange, "\"old\"");
    EXPECT_EQ(server.AnswersFor("/t.tif"), (Answers{{200, 50000}, {200, 100000}}));
    EXPECT_TRUE(dlg.workers.Seen().at("t.tif") == content);
}

// What a crashed fetch left in the output directory, and what the next fetch makes of it. The
// server names its file version "v1".
struct LeftoverCase {
    const char* name;
    std::size_t partBytes;  // of the file's own first bytes
    bool garbage;           // bytes that are not the file's
    const char* validator;  // nullptr: no validator file
    const char* behaviour;  // besides etag="v1"
    const char* firstRange; // the Range of the first request
    Answers answers;
    friend void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }
};

class LeftoverPartTest : public FetchTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverPartTest, EndsWithTheExactFile) {
    const LeftoverCase& c = GetParam();
    const std::string content = Serve("t.tif", 1000);
    {
        std::ofstream part("t.tif.part", std::ios::binary);
        part << (c.garbage ? std::string(c.partBytes, '#') : content.substr(0, c.partBytes));
    }
    if (c.validator)
        std::ofstream("t.tif.part.validator", std::ios::binary) << c.validator << "\n";
    server.SetBehaviour("/t.tif", std::string("etag=\"v1\"") + c.behaviour);
    dlg.AddJob(server.Url("/t.tif"), "t.tif", Ned1);

    const FetchOutcome outcome = dlg.Fetch();

    EXPECT_EQ(server.RequestsFor("/t.tif").at(0).range, c.firstRange);
    EXPECT_EQ(server.AnswersFor("/t.tif"), c.answers);
    EXPECT_EQ(dlg.workers.Seen().at("t.tif"), content);
    EXPECT_EQ(outcome.tiles.at(0).outcome, TileOutcome::Processed);
    for (const char* name : {"t.tif.part", "t.tif.part.validator"})
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    // A rest that did not fit is said on the tile's line, and the tile fetched whole once.
    if (c.answers.size() > 1) {
        const auto retried = std::count_if(dlg.events.begin(), dlg.events.end(), [](auto& e) {
            return e.find("retrying t.tif") == 0 && e.find("fetching it whole") != e.npos;
        });
        EXPECT_EQ(retried, 1) << ::testing::PrintToString(dlg.events);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, LeftoverPartTest,
    ::testing::Values(
        LeftoverCase{"SameVersion", 300, false, "\"v1\"", "", "bytes=300-", {{206, 700}}},
        LeftoverCase{"OtherVersion", 300, true, "\"v0\"", "", "bytes=300-", {{200, 1000}}},
        LeftoverCase{"NoValidator", 300, true, nullptr, "", "", {{200, 1000}}},
        // The server's rest starts elsewhere: stopped at its headers, and fetched again whole.
        LeftoverCase{"RangeDoesNotFit",
                     300,
                     true,
                     "\"v1\"",
                     "&shiftrange=100",
                     "bytes=300-",
                     {{206, 800}, {200, 1000}}},
        // A rest that ends before the file does, as if it were all of it.
        LeftoverCase{"RangeEndsEarly",
                     300,
                     true,
                     "\"v1\"",
                     "&rangeend=100",
                     "bytes=300-",
                     {{206, 600}, {200, 1000}}},
        // The rest of another version of the file, under that version's validator.
        LeftoverCase{"RestOfAnotherVersion",
                     300,
                     true,
                     "\"v1\"",
                     "&rangeetag=\"v2\"",
                     "bytes=300-",
                     {{206, 700}, {200, 1000}}},
        // Longer than the file: the server has no such range.
        LeftoverCase{
            "PastTheEnd", 2000, true, "\"v1\"", "", "bytes=2000-", {{416, 0}, {200, 1000}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
