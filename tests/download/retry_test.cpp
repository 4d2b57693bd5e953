// Failures of the moment are tried again: the waits, the server's Retry-After, and that a
// waiting retry holds back no other tile.

#include "download/RetryPolicy.h"
#include "tests/download/FetchHarness.h"

#include <algorithm>

using namespace download;
using namespace download_testing;
using namespace std::chrono_literals;

namespace {

// PrintTo makes a failing case show its header value instead of the raw bytes of the struct.
struct RetryAfterCase {
    const char* value;
    // nullopt means the value is refused as a whole; RetryWait, given nullopt, falls back on its
    // own doubling delay.
    std::optional<std::chrono::seconds> wait;
    friend void PrintTo(const RetryAfterCase& c, std::ostream* out) { *out << c.value; }
};

class RetryAfterTest : public ::testing::TestWithParam<RetryAfterCase> {};

TEST_P(RetryAfterTest, ReadsSecondsOrAnHttpDate) {
    // Sun, 06 Nov 1994 08:49:37 GMT
    constexpr std::time_t now = 784111777;
    // The clock is passed in, so the dated cases do not depend on when the test runs: 08:49:41 is
    // 4 s after now and gives 4s, while 08:40:00 has passed and gives 0s rather than a negative
    // wait.
    EXPECT_EQ(ParseRetryAfter(GetParam().value, now), GetParam().wait);
}

// Blanks around a number are accepted, but anything else beside it refuses the value: "12 34" does
// not become 12, and a valid date followed by an escape sequence is no date. A number too long for
// 64 bits is still a number and ends at one day, 86400 s.
INSTANTIATE_TEST_SUITE_P(
    Values, RetryAfterTest,
    ::testing::Values(RetryAfterCase{"120", 120s}, RetryAfterCase{" 0 ", 0s},
                      RetryAfterCase{"Sun, 06 Nov 1994 08:49:41 GMT", 4s},
                      RetryAfterCase{"Sun, 06 Nov 1994 08:40:00 GMT", 0s}, // in the past
                      RetryAfterCase{"99999999999999999999", 86400s},
                      RetryAfterCase{"-5", std::nullopt}, RetryAfterCase{"", std::nullopt},
                      RetryAfterCase{"soon", std::nullopt},
                      // What an empty header line leaves: only its line end.
                      RetryAfterCase{"\r\n", std::nullopt}, RetryAfterCase{"\r", std::nullopt},
                      RetryAfterCase{" \t ", std::nullopt}, RetryAfterCase{"12 34", std::nullopt},
                      RetryAfterCase{"+7", std::nullopt}, RetryAfterCase{"0x10", std::nullopt},
                      RetryAfterCase{"Sun, 06 Nov 1994 08:49:41 GMT\x1b[2J", std::nullopt}));

TEST(RetryWait, DoublesFromTheDelayWithJitterAndCapsTheServersWait) {
    TransferSettings settings; // 1 s, cap 60 s
    // The own delay is 1 s doubled for each attempt after the first, times the jitter: attempt 4
    // gives 1 s * 2 * 2 * 2 = 8000 ms, and attempt 3 with jitter 0.75 gives 4 s * 0.75 = 3000 ms.
    EXPECT_EQ(RetryWait(1, settings, std::nullopt, 1.0), 1000ms);
    EXPECT_EQ(RetryWait(2, settings, std::nullopt, 1.0), 2000ms);
    EXPECT_EQ(RetryWait(4, settings, std::nullopt, 1.0), 8000ms);
    EXPECT_EQ(RetryWait(3, settings, std::nullopt, 0.75), 3000ms);
    // The server's wait replaces the delay and takes no jitter: 7 s stays 7000 ms, where a factor
    // of 1.25 would have made it 8750 ms. Only the cap still applies, so an hour becomes 60 s.
    EXPECT_EQ(RetryWait(1, settings, 7s, 1.25), 7000ms);
    EXPECT_EQ(RetryWait(1, settings, 3600s, 1.0), 60000ms);
    // The jitter is drawn anew on each call, so a hundred draws sample the half-open range without
    // proving its limits.
    for (int i = 0; i < 100; ++i) {
        const double jitter = RetryJitter();
        EXPECT_TRUE(jitter >= 0.75 && jitter < 1.25) << jitter;
    }
}

// Keeps the events that begin with start, in their order, which the slot test relies on. rfind
// from position 0 can match only at the very beginning, so a word further inside an event does not
// count.
std::vector<std::string> Only(const std::vector<std::string>& events, const std::string& start) {
    std::vector<std::string> kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                 [&](const std::string& e) { return e.rfind(start, 0) == 0; });
    return kept;
}

TEST_F(FetchTest, A503ThenATileIsRetriedOnceAndEndsProcessed) {
    const std::string content = Serve("t.tif", 4000);
    server.SetBehaviour("/t.tif", "status=503&times=1");
    dlg.AddJob(server.Url("/t.tif"), "t.tif", Ned1);

    const FetchOutcome outcome = dlg.Fetch();

    EXPECT_EQ(server.RequestsFor("/t.tif").size(), 2u);
    EXPECT_EQ(dlg.workers.Seen().at("t.tif"), content);
    EXPECT_EQ(outcome.tiles.at(0).outcome, TileOutcome::Processed);
    // The 503 of the first attempt must not stay behind as the reason of a tile that ended well;
    // only the count of attempts still shows it.
    EXPECT_EQ(outcome.tiles[0].reason, "");
    EXPECT_EQ(outcome.tiles[0].attempts, 2);
    EXPECT_EQ(Only(dlg.events, "retrying"),
              std::vector<std::string>{"retrying t.tif in 1 s (HTTP 503)"});
    EXPECT_EQ(dlg.FinalDownload(), "Downloaded map 1 of 1 ...... Download complete.");
}

// A body without a length ends where the connection closed: one cut on the way is complete to
// libcurl, and only the file's own form shows it. It is tried again, as a reset would be.
TEST_F(FetchTest, ABodyWithoutALengthCutShortIsRetried) {
    // A TIFF whose one strip fills the file, and a ZIP archive with its closing record.
    std::string tiff("II*\0\x08\0\0\0\x02\0"
                     "\x11\x01\x04\0\x01\0\0\0\x26\0\0\0"
                     "\x17\x01\x04\0\x01\0\0\0\x10\x27\0\0"
                     "\0\0\0\0",
                     38);
    // These bytes are the strip. With the 38 bytes before them, given with an explicit length
    // because they contain zeros, the file has 10038 bytes; this count has to agree with the
    // header for the strip to end exactly where the file does.
    tiff += std::string(10000, 't');
    // The closing record is the last 22 bytes, 4 of signature and 18 of zeros, in a file of 10026.
    // Cutting at half loses it, and its absence is what gives the short body away.
    const std::string zip = std::string("PK\x03\x04", 4) + std::string(10000, 'z') +
                            std::string("PK\x05\x06", 4) + std::string(18, '\0');
    for (const auto& [name, content] : {std::pair{"t.tif", tiff}, std::pair{"t.zip", zip}}) {
        std::ofstream(sandbox.Root() / "www" / name, std::ios::binary) << content;
        server.SetBehaviour(std::string("/") + name, "nolength=1&cut=50&times=1");
        dlg.AddJob(server.Url(std::string("/") + name), name, Cop90);
    }

    const FetchOutcome outcome = dlg.Fetch();

    for (const auto& [name, content] : {std::pair{"t.tif", tiff}, std::pair{"t.zip", zip}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(server.RequestsFor(std::string("/") + name).size(), 2u);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 10000 bytes.
        EXPECT_TRUE(dlg.workers.Seen().at(name) == content);
    }
    EXPECT_EQ(outcome.Count(TileOutcome::Processed), 2);
    EXPECT_EQ(Only(dlg.events, "retrying").size(), 2u) << ::testing::PrintToString(dlg.events);
    for (const std::string& retry : Only(dlg.events, "retrying"))
        EXPECT_NE(retry.find("the body was cut short"), std::string::npos) << retry;
}

TEST_F(FetchTest, TheServersRetryAfterDecidesTheWait) {
    Serve("t.tif");
    // Two seconds differ from the 1 s that a first retry waits by itself, so the event's text
    // shows which of the two was used.
    server.SetBehaviour("/t.tif", "status=429&retryafter=2&times=1");
    dlg.AddJob(server.Url("/t.tif"), "t.tif", Ned13);
    const auto start = std::chrono::steady_clock::now();

    const FetchOutcome outcome = dlg.Fetch();

    // The bound lies 100 ms under the 2 s asked for, to leave room for timer tolerance. There is
    // no upper bound, since the time measured includes both transfers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
    EXPECT_EQ(outcome.tiles.at(0).outcome, TileOutcome::Processed);
    EXPECT_EQ(Only(dlg.events, "retrying"),
              std::vector<std::string>{"retrying t.tif in 2 s (HTTP 429)"});
}

// While the first tile waits for its retry, all five slots go to the other tiles: the sixth
// tile starts before the first one's second attempt.
TEST_F(FetchTest, AWaitingRetryHoldsNoTransferSlot) {
    for (const char* name : {"a.tif", "b.tif", "c.tif", "d.tif", "e.tif", "f.tif"}) {
        Serve(name);
        dlg.AddJob(server.Url(std::string("/") + name), name, Ned1);
    }
    server.SetBehaviour("/a.tif", "status=503&retryafter=1&times=1");

    const FetchOutcome outcome = dlg.Fetch();

    const auto started = Only(dlg.events, "started");
    const auto sixth = std::find(started.begin(), started.end(), "started f.tif");
    // The search begins one past the first start of a.tif, so it finds the start of the retry.
    const auto secondA =
        std::find(std::next(std::find(started.begin(), started.end(), "started a.tif")),
                  started.end(), "started a.tif");
    // Without this check a retry that never started would leave secondA at the end, and any f.tif
    // found would compare as earlier. A missing f.tif needs no check of its own: sixth would then
    // be the end and the comparison fails.
    ASSERT_NE(secondA, started.end());
    EXPECT_LT(sixth, secondA);
    EXPECT_EQ(outcome.Count(TileOutcome::Processed), 6);
}

TEST_F(FetchTest, CancelDuringAWaitingRetryEndsTheTileCancelled) {
    Serve("t.tif");
    // No times= here, so the 503 is not limited to the first answer, and the 30 s wait is long
    // enough for the quit message to arrive during it.
    server.SetBehaviour("/t.tif", "status=503&retryafter=30");
    dlg.AddJob(server.Url("/t.tif"), "t.tif", Ned1);
    dlg.onTick = [] { platform::PostQuitMessage(0); };

    const auto start = std::chrono::steady_clock::now();
    const FetchOutcome outcome = dlg.Fetch();

    // Ending well under the 30 s wait shows that the cancel broke the wait off; the single request
    // below shows that it did not just bring the second attempt forward.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.tiles.at(0).outcome, TileOutcome::Cancelled);
    EXPECT_EQ(server.RequestsFor("/t.tif").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists("t.tif"));
}

} // namespace
