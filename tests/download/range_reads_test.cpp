// The requests of a raster of the box, against the HTTPS test server: a range is taken only when
// it is exactly the bytes asked for, of the version asked for; failures of the moment are tried
// again as a fetch's are, and every other answer is judged, and worded, as a fetch's.

#include "download/RangeReads.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/servers/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace download;

namespace {

namespace fs = std::filesystem;
using Result = RangeAnswer::Result;

class RangeReadsTest : public ::testing::Test {
protected:
    RangeReadsTest()
        : www(sandbox.MakeDirectory("www")), server(www, sandbox.Root() / "server"),
          reads(Settings()) {
        for (int i = 0; i < 100000; ++i)
            body += static_cast<char>('a' + i % 26);
        std::ofstream(www / "tile.tif", std::ios::binary) << body;
    }

    TransferSettings Settings() const {
        TransferSettings settings;
        settings.caFile = server.CaFile().string();
        settings.retryDelay = std::chrono::milliseconds(10);
        return settings;
    }

    // The version the server names for the file, from a first range.
    std::string Version(const std::string& path) {
        RangeRequest head = Request(0, 99, Ned1, path);
        const RangeAnswer answer = reads.ToFile(head, sandbox.Root() / "head");
        EXPECT_EQ(answer.result, Result::Received) << answer.reason;
        EXPECT_EQ(answer.fileSize, static_cast<std::int64_t>(body.size()));
        return answer.validator;
    }

    RangeRequest Request(std::int64_t first, std::int64_t last, DataType type = Ned1,
                         const std::string& path = "/tile.tif") const {
        RangeRequest request;
        request.url = server.Url(path);
        request.dataType = type;
        request.first = first;
        request.last = last;
        return request;
    }

    testing_support::Sandbox sandbox;
    fs::path www;
    testing_support::HttpsTestServer server;
    RangeReads reads;
    std::string body;
};

TEST_F(RangeReadsTest, ARangeIsTakenOnlyWhenItIsTheOneAskedForOfTheVersionAskedFor) {
    const struct {
        const char* what;
        const char* behaviour;
        Result result;
        const char* reason;
        int requests;
    } cases[] = {
        {"the bytes asked for", "", Result::Received, "", 1},
        {"another version's bytes", "rangeetag=%22other%22", Result::VersionChanged,
         "the file changed on the server while it was read", 1},
        {"the whole file of the same version", "rangestatus=200", Result::Failed,
         "the server answered a range with the whole file", 1},
        {"bytes from elsewhere", "shiftrange=7", Result::Failed,
         "the server sent other bytes than those asked", 1},
        {"a busy server, twice", "status=503&times=2", Result::Received, "", 3},
        {"a body cut short, once", "cut=50&times=1", Result::Received, "", 2},
        {"no such file", "status=404", Result::NotOnServer, "HTTP 404", 1},
        {"a server failing for good", "status=500", Result::Failed, "HTTP 500 from the server", 5},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own for each case, so that a rule for its first requests counts its own.
        const std::string path = "/case-" + std::to_string(++index) + ".tif";
        fs::copy_file(www / "tile.tif", www / path.substr(1));
        const std::string version = Version(path);
        ASSERT_FALSE(version.empty());
        server.SetBehaviour(path, c.behaviour);
        RangeRequest range = Request(5000, 5999, Ned1, path);
        range.validator = version;
        range.fileSize = static_cast<std::int64_t>(body.size());
        std::string buffer(1000, '\0');
        const RangeAnswer answer = reads.ToBuffer(range, buffer.data());
        EXPECT_EQ(answer.result, c.result) << answer.reason;
        EXPECT_EQ(answer.reason, c.reason);
        EXPECT_EQ(answer.requests, c.requests);
        if (c.result == Result::Received) {
            EXPECT_EQ(buffer, body.substr(5000, 1000));
        }
    }
}

// A whole download stops at the product's size limit, and is never followed off https.
TEST_F(RangeReadsTest, AWholeDownloadKeepsTheFetchsLimits) {
    const struct {
        const char* what;
        const char* behaviour;
        DataType type;
        std::string reason;
    } cases[] = {
        {"an endless body", "endless=1", Srtm1, "larger than any SRTM tile (100 MB)"},
        {"a redirect to http", "location=http://127.0.0.1:9/tile.tif", Srtm1,
         "refused a redirect to http://127.0.0.1:9/tile.tif: only https is followed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetBehaviour("/tile.tif", c.behaviour);
        const RangeAnswer answer = reads.ToFile(Request(-1, -1, c.type), sandbox.Root() / "tile");
        EXPECT_EQ(answer.result, Result::Failed);
        EXPECT_EQ(answer.reason, c.reason);
    }
}

// Cancel ends a request that is waiting for its answer, and every one after it.
TEST_F(RangeReadsTest, CancelEndsTheRequestsRunningAndToCome) {
    server.SetBehaviour("/tile.tif", "stall=30");
    std::thread cancel([&] {
        while (server.RequestsFor("/tile.tif").empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reads.Cancel();
    });
    const RangeAnswer stalled = reads.ToFile(Request(-1, -1), sandbox.Root() / "tile");
    cancel.join();
    EXPECT_EQ(stalled.result, Result::Cancelled);
    std::string buffer(10, '\0');
    EXPECT_EQ(reads.ToBuffer(Request(0, 9), buffer.data()).result, Result::Cancelled);
    EXPECT_EQ(server.RequestsFor("/tile.tif").size(), 1u);
}

} // namespace
