// A download that broke off continues where it stopped, on a retry and in the next fetch after
// a crash, but only when the server still has the same file and sends the rest that fits: the
// rest is asked from a little before the .part's end and must repeat the bytes on disk.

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
    // 64 KiB of what is on disk asked again, the proof that the rest continues it.
    EXPECT_EQ(requests[1].range, "bytes=15934464-");
    EXPECT_NE(requests[1].ifRange, "");
    EXPECT_EQ(server.AnswersFor("/big.tif"),
              (Answers{{200, 16'000'000}, {206, 4'000'000 + 65536}}));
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
    EXPECT_EQ(requests[1].range, "bytes=25000-");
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
        // Half of a short .part is asked again (150 of 300 bytes).
        LeftoverCase{"SameVersion", 300, false, "\"v1\"", "", "bytes=150-", {{206, 850}}},
        LeftoverCase{"OtherVersion", 300, true, "\"v0\"", "", "bytes=150-", {{200, 1000}}},
        LeftoverCase{"NoValidator", 300, true, nullptr, "", "", {{200, 1000}}},
        // The server's rest starts elsewhere: stopped at its headers, and fetched again whole.
        LeftoverCase{"RangeDoesNotFit",
                     300,
                     true,
                     "\"v1\"",
                     "&shiftrange=100",
                     "bytes=150-",
                     {{206, 950}, {200, 1000}}},
        // The right Content-Range and version over a body that starts 100 bytes early: the
        // repeated bytes differ from those on disk.
        LeftoverCase{"ShiftedBody",
                     300,
                     false,
                     "\"v1\"",
                     "&shiftbody=100",
                     "bytes=150-",
                     {{206, 850}, {200, 1000}}},
        // A rest that ends before the file does, as if it were all of it.
        LeftoverCase{"RangeEndsEarly",
                     300,
                     true,
                     "\"v1\"",
                     "&rangeend=100",
                     "bytes=150-",
                     {{206, 750}, {200, 1000}}},
        // The rest of another version of the file, under that version's validator.
        LeftoverCase{"RestOfAnotherVersion",
                     300,
                     true,
                     "\"v1\"",
                     "&rangeetag=\"v2\"",
                     "bytes=150-",
                     {{206, 850}, {200, 1000}}},
        // Longer than the file: the server has no such range.
        LeftoverCase{
            "PastTheEnd", 2000, true, "\"v1\"", "", "bytes=1000-", {{416, 0}, {200, 1000}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rests that lie in ways the headers of one answer cannot show, each followed on the same path
// through the fetch: the tile ends as the exact file, fetched whole once, and that said.
struct LyingRestCase {
    const char* name;
    const char* behaviour;
    Answers answers;
    const char* said; // in the retry's reason
    friend void PrintTo(const LyingRestCase& c, std::ostream* out) { *out << c.name; }
};

class LyingRestTest : public FetchTest, public ::testing::WithParamInterface<LyingRestCase> {};

TEST_P(LyingRestTest, IsRefusedAndTheTileFetchedWhole) {
    const LyingRestCase& c = GetParam();
    const std::string content = Serve("t.tif", 100000);
    server.SetBehaviour("/t.tif", std::string("cutfirst=50&") + c.behaviour);
    dlg.AddJob(server.Url("/t.tif"), "t.tif", Ned1);

    const FetchOutcome outcome = dlg.Fetch();

    EXPECT_EQ(server.RequestsFor("/t.tif").at(1).range, "bytes=25000-");
    // How much of the refused rest left the server before the client closed depends on the
    // sockets; its status and the whole file after it do not.
    auto answers = server.AnswersFor("/t.tif");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1].first, 206);
    answers[1].second = c.answers[1].second;
    EXPECT_EQ(answers, c.answers);
    EXPECT_TRUE(dlg.workers.Seen().at("t.tif") == content);
    EXPECT_EQ(outcome.tiles.at(0).outcome, TileOutcome::Processed);
    const auto said = std::count_if(dlg.events.begin(), dlg.events.end(), [&](auto& e) {
        return e.find("retrying t.tif") == 0 && e.find(c.said) != e.npos &&
               e.find("fetching it whole") != e.npos;
    });
    EXPECT_EQ(said, 1) << ::testing::PrintToString(dlg.events);
}

INSTANTIATE_TEST_SUITE_P(
    Rests, LyingRestTest,
    ::testing::Values(LyingRestCase{"ShiftedBody",
                                    "shiftbody=4096",
                                    {{200, 50000}, {206, 75000}, {200, 100000}},
                                    "did not repeat the bytes on disk"},
                      // 100 bytes of junk after the file, the Content-Range claiming a longer one
                      // than the first answer described.
                      LyingRestCase{"JunkPastTheTotal",
                                    "rangejunk=100",
                                    {{200, 50000}, {206, 75100}, {200, 100000}},
                                    "ran past the file's size"}),
    [](const auto& info) { return std::string(info.param.name); });

// S3 states the MD5 of an object uploaded in one piece as its ETag: the worker is told to check
// the kept file against it, however many answers it came in; other ETags are no digest.
TEST_F(FetchTest, AnS3EtagThatIsAnMd5IsTheDigestTheKeptFileMustHave) {
    Serve("md5.tif", 100000);
    Serve("multipart.tif", 1000);
    Serve("other.tif", 1000);
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    server.SetBehaviour("/md5.tif", "amz=1&cutfirst=50&etag=\"" + md5 + "\"");
    server.SetBehaviour("/multipart.tif", "amz=1&etag=\"" + md5 + "-3\"");
    server.SetBehaviour("/other.tif", "etag=\"" + md5 + "\"");
    dlg.AddJob(server.Url("/md5.tif"), "md5.tif", Cop30);
    dlg.AddJob(server.Url("/multipart.tif"), "multipart.tif", Cop30);
    dlg.AddJob(server.Url("/other.tif"), "other.tif", Cop30);

    dlg.Fetch();

    EXPECT_EQ(server.AnswersFor("/md5.tif").size(), 2u);
    const auto digests = dlg.workers.Digests();
    EXPECT_EQ(digests.at("md5.tif"), "md5:" + md5);
    EXPECT_EQ(digests.at("multipart.tif"), "");
    EXPECT_EQ(digests.at("other.tif"), "");
}

} // namespace
