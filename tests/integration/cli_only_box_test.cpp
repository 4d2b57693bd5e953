// kestrune-fetch --only-box against the HTTPS test server: a small box reads only a few of a
// tiled GeoTIFF's blocks and gives the very raster the whole tiles give; a server that ignores
// ranges and a file in strips are read whole, and say so; a range cut short is tried again. The
// reads keep a fetch's rules: https only, the proxy and authorities chosen alike, one version of
// a file, and nothing left behind, not even by a run killed on the way.

#include "platform/Utf8Path.h"
#include "tests/integration/CliRunner.h"
#include "tests/integration/CoverageScenario.h"
#include "tests/integration/FetchScenario.h"
#include "tests/support/HostProgram.h"
#include "tests/support/LocalPorts.h"
#include "tests/support/ReportCheck.h"
#include "tests/support/TestEnvironment.h"

#include <gdal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace integration;
namespace fs = std::filesystem;

namespace {

// Inside the tile whose south-west corner is 38 N 105 W, 0.1 x 0.1 degree.
const Box kBox{"38.52", "38.42", "-104.77", "-104.67"};

struct Cells {
    int width = 0, height = 0;
    double transform[6] = {};
    std::vector<float> values;
};

Cells ReadCells(const fs::path& path) {
    Cells cells;
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(platform::Utf8FromPath(path).c_str(), GA_ReadOnly);
    if (!dataset) {
        ADD_FAILURE() << "cannot open " << path;
        return cells;
    }
    cells.width = GDALGetRasterXSize(dataset);
    cells.height = GDALGetRasterYSize(dataset);
    GDALGetGeoTransform(dataset, cells.transform);
    cells.values.resize(static_cast<std::size_t>(cells.width) * cells.height);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, cells.width, cells.height,
                           cells.values.data(), cells.width, cells.height, GDT_Float32, 0, 0),
              CE_None);
    GDALClose(dataset);
    return cells;
}

void ExpectSameCells(const Cells& actual, const Cells& expected) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(actual.transform[i], expected.transform[i]) << "geotransform " << i;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < actual.values.size(); ++i)
        differing += actual.values[i] != expected.values[i];
    EXPECT_EQ(differing, 0u);
}

class CliOnlyBoxTest : public ::testing::Test {
protected:
    CliOnlyBoxTest() : tiles(sandbox) {
        planned = tiles.Tiles(Ned1, kBox);
        EXPECT_EQ(planned.size(), 1u);
        path = tiles.PathOf(planned[0]);
    }

    // The NED 1" tile as a GeoTIFF of 1200 x 1200 cells, in blocks of 128 (or in strips).
    void ServeTile(int blockSize) {
        fixtures::NedOptions options;
        options.west = planned[0].lon;
        options.north = planned[0].lat + 1;
        options.cellSize = 1.0 / 1200;
        options.width = options.height = 1200;
        options.blockSize = blockSize;
        fs::create_directories(tiles.WwwPath(planned[0]).parent_path());
        fixtures::MakeNedGeoTiff(tiles.WwwPath(planned[0]), options);
    }
    std::int64_t TileSize() const { return fs::file_size(tiles.WwwPath(planned[0])); }
    std::int64_t BytesServed() const {
        std::int64_t bytes = 0;
        for (const auto& [status, sent] : tiles.server.AnswersFor(path))
            bytes += sent;
        return bytes;
    }

    std::vector<std::string> Args(const std::string& output, std::vector<std::string> more) {
        std::vector<std::string> args{
            std::string("--north=") + kBox.north, std::string("--south=") + kBox.south,
            std::string("--west=") + kBox.west, std::string("--east=") + kBox.east, "--type=ned1",
            "--output=" + output, "--source=" + tiles.Source(), "--ca-file=server/ca.pem",
            // What the reads ask of the server is the subject: the
            // tile cache would answer a tile fetched before.
            "--no-cache"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // The raster the whole tile gives, fetched and kept as before.
    Cells WholeTileRaster() {
        CliProcess whole(Args("whole", {"--mosaic=whole.tif"}), sandbox.Root());
        EXPECT_EQ(whole.Wait(), 0) << whole.Err() << whole.Out();
        return ReadCells(sandbox.Root() / "whole.tif");
    }

    // Runs --only-box into box/; returns what it printed (standard output, then the failures
    // and diagnostics of standard error).
    std::string OnlyBox(int expectedStatus = 0, std::vector<std::string> more = {}) {
        more.insert(more.begin(), {"--mosaic=box.tif", "--only-box"});
        CliProcess cli(Args("box", more), sandbox.Root());
        EXPECT_EQ(cli.Wait(), expectedStatus) << cli.Err() << cli.Out();
        // Nothing is kept but the raster: no tile, no temporary folder.
        EXPECT_TRUE(fs::is_empty(sandbox.Root() / "box")) << cli.Out();
        return cli.Out() + cli.Err();
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
    std::vector<planning::PlannedTile> planned;
    std::string path;
};

TEST_F(CliOnlyBoxTest, ASmallBoxReadsOnlyAFewBlocksAndEqualsTheWholeTileRaster) {
    ServeTile(128);
    const Cells whole = WholeTileRaster();
    const std::int64_t wholeBytes = BytesServed();
    ASSERT_EQ(wholeBytes, TileSize());

    const std::string out = OnlyBox(0, {"--report=box.json"});
    EXPECT_NE(out.find(planned[0].code + "  processed ("), std::string::npos) << out;
    // The report tells the tile and the raster as a whole-tile run's does.
    const fs::path reportPath = sandbox.Root() / "box.json";
    EXPECT_TRUE(testing_support::ReportIsValid(reportPath));
    const nlohmann::json report = testing_support::LoadReport(reportPath);
    EXPECT_EQ(testing_support::ReportTile(report, planned[0].code, "ned1").at("outcome"),
              "processed");
    EXPECT_EQ(report.at("raster").at("status"), "made");
    EXPECT_EQ(report.at("raster").at("width"), 120);
    EXPECT_EQ(out.find("whole tile"), std::string::npos) << out;
    EXPECT_EQ(out.find("(0.0 MB"), std::string::npos) << "the bytes read are counted: " << out;
    // 120 x 120 cells of the box lie in at most 4 of the 100 blocks; with the header and the
    // first bytes that show the server answers ranges, far below a tenth of the file.
    const std::int64_t boxBytes = BytesServed() - wholeBytes;
    EXPECT_LT(boxBytes, TileSize() / 10) << boxBytes << " of " << TileSize();
    // Every GET of the box names its bytes, every one after the first the version of the file
    // the first bytes came of, and each says who asks, as a fetch's requests do.
    const auto requests = tiles.server.RequestsFor(path);
    const std::size_t wholeRequests = 1; // the whole-tile fetch before
    for (std::size_t i = wholeRequests; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, "GET") << i;
        EXPECT_FALSE(requests[i].range.empty()) << i;
        EXPECT_EQ(requests[i].ifRange.empty(), i == wholeRequests) << i;
        EXPECT_EQ(requests[i].userAgent.rfind("Kestrune/", 0), 0u) << requests[i].userAgent;
    }
    ExpectSameCells(ReadCells(sandbox.Root() / "box.tif"), whole);
}

// A tile alone in its box is read in bands of block rows side by side, each on a connection
// of its own: never more than a fetch's five at once.
TEST_F(CliOnlyBoxTest, ATileAloneIsReadInBandsOnAtMostFiveConnections) {
    ServeTile(16);                                // the box's 120 rows lie in 8 rows of blocks
    tiles.server.SetBehaviour(path, "delay=0.2"); // so that the bands' reads overlap
    OnlyBox();
    EXPECT_GT(tiles.server.MaxInFlight(), 1) << "the bands are read side by side";
    EXPECT_LE(tiles.server.MaxInFlight(), 5);
}

// An area from a file: only the blocks whose ground it touches are read, and the raster is the
// one the whole tile gives for that area.
TEST_F(CliOnlyBoxTest, AnAreaReadsOnlyTheBlocksItTouches) {
    // A thin diagonal across a 0.5 degree envelope: 5 x 5 blocks of 128 cells, about half of
    // them under it. Its edges pass beside the cells' centres, never through one.
    ServeTile(128);
    fixtures::WriteFileBytes(
        sandbox.Root() / "diagonal.geojson",
        R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
        R"("geometry":{"type":"Polygon","coordinates":[[[-104.9503,38.0502],[-104.9301,38.0504],)"
        R"([-104.4507,38.5301],[-104.4507,38.5489],[-104.9503,38.0502]]]}}]})");
    auto run = [&](const std::string& output, std::vector<std::string> args) {
        for (const std::string& arg :
             {std::string("--type=ned1"), "--output=" + output, "--source=" + tiles.Source(),
              std::string("--ca-file=server/ca.pem"), std::string("--no-cache")})
            args.push_back(arg);
        const std::int64_t before = BytesServed();
        CliProcess cli(args, sandbox.Root());
        EXPECT_EQ(cli.Wait(), 0) << cli.Err() << cli.Out();
        return BytesServed() - before;
    };
    run("whole", {"--area=diagonal.geojson", "--mosaic=whole.tif"});
    const std::int64_t area =
        run("box", {"--area=diagonal.geojson", "--mosaic=box.tif", "--only-box"});
    const std::int64_t envelope =
        run("envelope", {"--south=38.05", "--north=38.55", "--west=-104.95", "--east=-104.45",
                         "--mosaic=envelope.tif", "--only-box"});
    EXPECT_LT(area, envelope * 7 / 10)
        << area << " for the area, " << envelope << " for its envelope";
    ExpectSameCells(ReadCells(sandbox.Root() / "box.tif"), ReadCells(sandbox.Root() / "whole.tif"));
}

TEST_F(CliOnlyBoxTest, WholeTileWhenTheServerIgnoresRangesOrTheFileIsInStrips) {
    const struct {
        const char* what;
        int blockSize;
        const char* behaviour;
        const char* note;
    } cases[] = {
        {"a server that answers a range with the whole file", 128, "rangestatus=200",
         "whole tile: the server does not answer byte ranges"},
        {"a file in strips", 0, "", "whole tile: the file is not tiled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(sandbox.Root() / "whole");
        ServeTile(c.blockSize);
        tiles.server.SetBehaviour(path, "");
        const Cells whole = WholeTileRaster();
        tiles.server.SetBehaviour(path, c.behaviour);
        const std::string out = OnlyBox();
        EXPECT_NE(out.find(c.note), std::string::npos) << out;
        ExpectSameCells(ReadCells(sandbox.Root() / "box.tif"), whole);
    }
}

TEST_F(CliOnlyBoxTest, ARangeCutShortIsTriedAgain) {
    ServeTile(128);
    const Cells whole = WholeTileRaster();
    // The next two answers for the tile stop half-way.
    const std::size_t before = tiles.server.RequestsFor(path).size();
    tiles.server.SetBehaviour(path, "cut=50&times=" + std::to_string(before + 2));
    const std::int64_t wholeBytes = BytesServed();
    const std::string out = OnlyBox();
    // Two answers cut, then the tile's reads once more from the start, by ranges still.
    EXPECT_GE(tiles.server.RequestsFor(path).size(), before + 4);
    EXPECT_EQ(out.find("whole tile"), std::string::npos) << out;
    EXPECT_LT(BytesServed() - wholeBytes, TileSize() / 2);
    ExpectSameCells(ReadCells(sandbox.Root() / "box.tif"), whole);
}

// A server that refuses HEAD but answers ranged GETs: no HEAD is needed, only the blocks of the
// box are read, and the raster is the whole tile's.
TEST_F(CliOnlyBoxTest, AServerThatRefusesHeadIsStillReadByRanges) {
    ServeTile(128);
    const Cells whole = WholeTileRaster();
    for (const char* refusal : {"headstatus=405", "headstatus=403"}) {
        SCOPED_TRACE(refusal);
        tiles.server.SetBehaviour(path, refusal);
        const std::size_t before = tiles.server.RequestsFor(path).size();
        const std::int64_t served = BytesServed();
        const std::string out = OnlyBox();
        EXPECT_EQ(out.find("whole tile"), std::string::npos) << out;
        EXPECT_LT(BytesServed() - served, TileSize() / 10);
        const auto requests = tiles.server.RequestsFor(path);
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].method, "GET") << i;
            EXPECT_FALSE(requests[i].range.empty()) << i;
        }
        ExpectSameCells(ReadCells(sandbox.Root() / "box.tif"), whole);
    }
}

// A tile downloaded whole instead of in part still stops at its product's size limit, and the
// tile's line says why: an archive (always read whole) and a GeoTIFF on a server that answers
// ranges with the whole file, both with an endless body.
TEST_F(CliOnlyBoxTest, AWholeDownloadStopsAtTheProductsSizeLimit) {
    const struct {
        const char* type;
        DataType dataType;
        const char* behaviour;
        const char* reason;
    } cases[] = {
        {"srtm1", Srtm1, "status=200&endless=1", "larger than any SRTM tile (100 MB)"},
        {"ned1", Ned1, "rangestatus=200&endless=1", "larger than any NED 1\" tile (250 MB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::vector<planning::PlannedTile> planned = tiles.Tiles(c.dataType, kBox);
        ASSERT_EQ(planned.size(), 1u);
        if (c.dataType == Ned1)
            ServeTile(128);
        tiles.server.SetBehaviour(tiles.PathOf(planned[0]), c.behaviour);
        std::vector<std::string> args = Args("box", {"--mosaic=box.tif", "--only-box"});
        for (std::string& arg : args)
            if (arg == "--type=ned1")
                arg = std::string("--type=") + c.type;
        CliProcess cli(args, sandbox.Root());
        EXPECT_NE(cli.Wait(), 0) << cli.Out();
        EXPECT_NE(cli.Err().find(planned[0].code + "  transfer failed: " + c.reason),
                  std::string::npos)
            << cli.Err();
        EXPECT_TRUE(fs::is_empty(sandbox.Root() / "box")) << "the part download is removed";
        EXPECT_FALSE(fs::exists(sandbox.Root() / "box.tif"));
    }
}

// The reads trust the system's authorities and the one given (or the environment's), no
// other: without the test server's authority not a byte of the tile is read.
TEST_F(CliOnlyBoxTest, TheServerIsTrustedByTheGivenOrTheEnvironmentsAuthorityAlone) {
    if (testing_support::UnderWine())
        GTEST_SKIP() << "Wine: the first read without the test's authority does not end (open)";
    ServeTile(128);
    std::vector<std::string> args = Args("box", {"--mosaic=box.tif", "--only-box"});
    args.erase(std::find(args.begin(), args.end(), "--ca-file=server/ca.pem"));
    {
        CliProcess cli(args, sandbox.Root());
        EXPECT_NE(cli.Wait(), 0) << cli.Out();
        EXPECT_NE(cli.Err().find(planned[0].code +
                                 "  transfer failed: the server's certificate is not trusted"),
                  std::string::npos)
            << cli.Err();
        EXPECT_TRUE(tiles.server.AnswersFor(path).empty());
        EXPECT_TRUE(fs::is_empty(sandbox.Root() / "box"));
        EXPECT_FALSE(fs::exists(sandbox.Root() / "box.tif"));
    }
    // A folder of authorities as OpenSSL reads one: each file named by its subject's hash.
    const fs::path folder = sandbox.MakeDirectory("authorities");
    fs::copy_file(sandbox.Root() / "server" / "ca.pem", folder / "ca.pem");
    testing_support::RunHostProgram({"openssl", "rehash", testing_support::HostPath(folder)});
    const struct {
        const char* name;
        fs::path value;
    } environments[] = {
        {"CURL_CA_BUNDLE", sandbox.Root() / "server" / "ca.pem"},
        {"SSL_CERT_FILE", sandbox.Root() / "server" / "ca.pem"},
        {"SSL_CERT_DIR", folder},
    };
    for (const auto& [name, value] : environments) {
        SCOPED_TRACE(name);
        testing_support::SetEnvironment(name, value.string());
        CliProcess cli(args, sandbox.Root());
        EXPECT_EQ(cli.Wait(), 0) << cli.Out() << cli.Err();
        testing_support::UnsetEnvironment(name);
        EXPECT_EQ(cli.Out().find("whole tile"), std::string::npos) << cli.Out();
        EXPECT_TRUE(fs::exists(sandbox.Root() / "box.tif"));
        fs::remove(sandbox.Root() / "box.tif");
    }
}

// The reads take the fetch's proxy choice, the environment's included, and nothing else:
// with --no-proxy the environment's proxy sees no request; with --proxy it carries them all.
TEST_F(CliOnlyBoxTest, TheReadsGoThroughTheProxyTheFetchWouldUse) {
    ServeTile(128);
    const Cells whole = WholeTileRaster();
    const struct {
        const char* what;
        bool proxyInEnvironment;
        bool proxyOption;
        bool noProxy;
        bool throughProxy;
    } cases[] = {
        {"a proxy in the environment, and --no-proxy", true, false, true, false},
        {"a proxy in the environment alone", true, false, false, true},
        {"--proxy, none in the environment", false, true, false, true},
        {"no proxy anywhere", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testing_support::TinyProxy tinyproxy(sandbox.Root() /
                                                   ("proxy-" + std::string(c.what)));
        const std::string address = "127.0.0.1:" + std::to_string(tinyproxy.Port());
        // The test's own environment may name proxies or exceptions of its own.
        std::vector<std::string> launcher{
            "/usr/bin/env", "-u", "no_proxy",  "-u", "NO_PROXY",  "-u", "https_proxy", "-u",
            "HTTPS_PROXY",  "-u", "all_proxy", "-u", "ALL_PROXY", "-u", "http_proxy"};
        if (c.proxyInEnvironment)
            for (const char* name : {"https_proxy", "http_proxy"})
                launcher.push_back(std::string(name) + "=http://" + address);
        std::vector<std::string> more{"--mosaic=box.tif", "--only-box"};
        if (c.proxyOption)
            more.push_back("--proxy=" + address);
        if (c.noProxy)
            more.push_back("--no-proxy");
        fs::remove(sandbox.Root() / "box.tif");
        CliProcess cli(Args("box", more), sandbox.Root(), false, launcher);
        ASSERT_EQ(cli.Wait(), 0) << cli.Err() << cli.Out();
        if (c.throughProxy)
            EXPECT_GT(tinyproxy.TunnelsTo(tiles.server.Port()), 0);
        else
            EXPECT_EQ(tinyproxy.TunnelsTo(tiles.server.Port()), 0);
        ExpectSameCells(ReadCells(sandbox.Root() / "box.tif"), whole);
    }
}

// On a terminal the reads have a live line, as a fetch's transfers do: the tiles read and the
// megabytes so far, then the raster's percentage; it is gone before the final texts.
TEST_F(CliOnlyBoxTest, OnATerminalALiveLineFollowsTheReads) {
    ServeTile(128);
    // Slow enough for the line to be drawn while the blocks arrive.
    tiles.server.SetBehaviour(path, "rate=100000");
    CliProcess cli(Args("box", {"--mosaic=box.tif", "--only-box"}), sandbox.Root(), true);
    if (!cli.Started())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();
    const std::string shown = cli.Out();
    EXPECT_NE(shown.find("\r\033[KRead 0 of 1 tile, 0."), std::string::npos) << shown;
    // The tile's line replaces the live line, at the start of its own.
    EXPECT_NE(shown.find("\r\033[K" + planned[0].code + "  processed ("), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\r\033[KBuilding the raster of the box... 100%"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\r\033[KRaster of the box: "), std::string::npos) << shown;
}

TEST_F(CliOnlyBoxTest, CtrlCStopsTheReadsWithinASecondAndLeavesNothing) {
    if (testing_support::UnderWine())
        GTEST_SKIP() << "Wine: no console control event reaches a program without a console";
    // In strips, so read whole, at 100 kB a second: about 50 s if nothing stopped it.
    ServeTile(0);
    tiles.server.SetBehaviour(path, "rate=100000");
    CliProcess cli(Args("box", {"--mosaic=box.tif", "--only-box"}), sandbox.Root());
    while (tiles.server.RequestsFor(path).size() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto interrupted = std::chrono::steady_clock::now();
    cli.Interrupt();
    EXPECT_EQ(cli.Wait(), 130) << cli.Out();
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(1));
    EXPECT_NE(cli.Err().find("The raster of the box was canceled"), std::string::npos) << cli.Err();
    EXPECT_TRUE(fs::is_empty(sandbox.Root() / "box"));
    EXPECT_FALSE(fs::exists(sandbox.Root() / "box.tif"));
}

// Redirects are followed to https only, as a fetch's are: a redirect to http or ftp fails the
// tile with that reason and no request reaches the other listener. A product whose transfers
// follow no redirect (NED) does not follow one for its ranges either.
TEST_F(CliOnlyBoxTest, ARedirectAwayFromHttpsReachesNothing) {
    ServeTile(128);
    const testing_support::SilentListener elsewhere;
    const std::string to = "127.0.0.1:" + std::to_string(elsewhere.Port()) + "/tile";
    const struct {
        const char* type;
        DataType dataType;
        std::string location;
        std::string reason;
    } cases[] = {
        {"srtm1", Srtm1, "http://" + to,
         "refused a redirect to http://" + to + ": only https is followed"},
        {"srtm1", Srtm1, "ftp://" + to,
         "refused a redirect to ftp://" + to + ": only https is followed"},
        {"ned1", Ned1, "http://" + to, "HTTP 302 from the server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location + " for " + c.type);
        const std::vector<planning::PlannedTile> tile = tiles.Tiles(c.dataType, kBox);
        ASSERT_EQ(tile.size(), 1u);
        tiles.server.SetBehaviour(tiles.PathOf(tile[0]), "location=" + c.location);
        std::vector<std::string> args = Args("box", {"--mosaic=box.tif", "--only-box"});
        for (std::string& arg : args)
            if (arg == "--type=ned1")
                arg = std::string("--type=") + c.type;
        CliProcess cli(args, sandbox.Root());
        EXPECT_EQ(cli.Wait(), 1) << cli.Out();
        EXPECT_NE(cli.Err().find(tile[0].code + "  transfer failed: " + c.reason),
                  std::string::npos)
            << cli.Err();
        EXPECT_FALSE(elsewhere.Reached());
        EXPECT_TRUE(fs::is_empty(sandbox.Root() / "box"));
    }
}

// A file replaced on the server while its blocks are read never gives a raster of two
// versions: the tile is read anew from its start, and its line says so; a file that changes
// again fails the tile, saying why.
TEST_F(CliOnlyBoxTest, AFileReplacedBetweenTwoReadsIsReadAnewOrFails) {
    ServeTile(128);
    // The new version: the same cells stored without compression, so every block lies elsewhere
    // and a block of either version read at the other's offsets would show.
    fixtures::NedOptions options;
    options.west = planned[0].lon;
    options.north = planned[0].lat + 1;
    options.cellSize = 1.0 / 1200;
    options.width = options.height = 1200;
    options.blockSize = 128;
    options.compression = "";
    const fs::path replacement = tiles.WwwPath(planned[0]).parent_path() / "replacement.tif";
    fixtures::MakeNedGeoTiff(replacement, options);
    const std::string replacementPath =
        path.substr(0, path.rfind('/') + 1) + replacement.filename().string();
    const Cells whole = WholeTileRaster();
    {
        SCOPED_TRACE("replaced after the first bytes were read");
        // The first answer is the old file's first bytes; every later one is the new file's.
        const std::size_t before = tiles.server.RequestsFor(path).size();
        tiles.server.SetBehaviour(path, "replacedby=" + replacementPath +
                                            "&after=" + std::to_string(before + 1));
        const std::string out = OnlyBox();
        EXPECT_NE(out.find(planned[0].code + "  processed ("), std::string::npos) << out;
        EXPECT_NE(out.find("started again: the file changed on the server while it was read"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("whole tile"), std::string::npos) << out;
        ExpectSameCells(ReadCells(sandbox.Root() / "box.tif"), whole);
    }
    {
        SCOPED_TRACE("a new version at every read");
        // Each range's answer names another version than the one its request names.
        tiles.server.SetBehaviour(path, "rangeetag=%22another%22");
        fs::remove(sandbox.Root() / "box.tif");
        const std::string out = OnlyBox(1);
        EXPECT_NE(out.find(planned[0].code +
                           "  transfer failed: the file changed on the server while it was "
                           "read, and again when it was read anew"),
                  std::string::npos)
            << out;
        EXPECT_FALSE(fs::exists(sandbox.Root() / "box.tif"));
    }
}

// A proxy that cannot be reached is named as the proxy, as a fetch names it.
TEST_F(CliOnlyBoxTest, AProxyThatIsDownIsNamed) {
    ServeTile(128);
    const std::string proxy = "127.0.0.1:" + std::to_string(testing_support::ClosedPort());
    const std::string out = OnlyBox(1, {"--proxy=" + proxy});
    EXPECT_NE(
        out.find(planned[0].code + "  transfer failed: could not connect to the proxy " + proxy),
        std::string::npos)
        << out;
    EXPECT_TRUE(tiles.server.AnswersFor(path).empty());
}

// A run killed on the way (kill -9) leaves its hidden folder; the next run in the same output
// directory removes it, and leaves that of a run still going alone.
TEST_F(CliOnlyBoxTest, AFolderAKilledRunLeftIsRemovedByTheNext) {
    ServeTile(0); // in strips: read whole, slowly, into the hidden folder
    tiles.server.SetBehaviour(path, "rate=100000");
    const auto hiddenFolders = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(sandbox.Root() / "box"))
            found.push_back(entry.path());
        return found;
    };
    fs::create_directories(sandbox.Root() / "box");
    {
        CliProcess cli(Args("box", {"--mosaic=box.tif", "--only-box"}), sandbox.Root());
        while (tiles.server.RequestsFor(path).size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cli.Kill();
        cli.Wait();
    }
    ASSERT_FALSE(hiddenFolders().empty()) << "the killed run left its folder";
    tiles.server.SetBehaviour(path, "");
    OnlyBox(); // and finds box/ empty afterwards
}

} // namespace

namespace {

// The west and east of the X subset of a GetCoverage request.
std::pair<double, double> SubsetX(const std::string& target) {
    const std::size_t at = target.find("subset=X(");
    if (at == std::string::npos)
        return {0, 0};
    const char* text = target.c_str() + at + 9;
    char* end = nullptr;
    const double west = std::strtod(text, &end);
    return {west, std::strtod(end + 1, nullptr)};
}

// A run of NLCD against the coverage service `service`: the box's options, the output folder and
// the rest.
std::vector<std::string> CoverageRunArgs(const testing_support::WcsTestServer& service,
                                         std::vector<std::string> box, const std::string& output,
                                         const std::vector<std::string>& more) {
    for (std::string argument :
         {std::string("--type=nlcd2021"), "--output=" + output,
          "--source=" + service.Url(kServicePath), std::string("--ca-file=wcs/ca.pem"),
          std::string("--quiet"), std::string("--no-cache")})
        box.push_back(std::move(argument));
    box.insert(box.end(), more.begin(), more.end());
    return box;
}

class CliOnlyBoxCoverageTest : public ::testing::Test {
protected:
    CliOnlyBoxCoverageTest()
        : coverage(MakeServiceCoverage(sandbox.Root() / "coverage.tif")),
          service(coverage, kCoverageId, sandbox.Root() / "wcs") {}

    std::vector<std::string> Args(const std::string& output, std::vector<std::string> more) {
        return CoverageRunArgs(service,
                               {"--north=37.6", "--south=37.2", "--west=-97.8", "--east=-97.3"},
                               output, more);
    }

    testing_support::Sandbox sandbox;
    fs::path coverage;
    testing_support::WcsTestServer service;
};

// The service is asked for the box's envelope instead of the 3 x 3 degree tile, and the raster
// holds the same codes as the one made from the tile.
TEST_F(CliOnlyBoxCoverageTest, TheServiceIsAskedForTheBoxAlone) {
    CliProcess whole(Args("whole", {"--mosaic=whole.tif"}), sandbox.Root());
    ASSERT_EQ(whole.Wait(), 0) << whole.Err() << whole.Out();
    CliProcess box(Args("box", {"--mosaic=box.tif", "--only-box"}), sandbox.Root());
    ASSERT_EQ(box.Wait(), 0) << box.Err() << box.Out();
    EXPECT_TRUE(fs::is_empty(sandbox.Root() / "box"));

    const std::vector<std::string> targets = service.Targets();
    ASSERT_EQ(targets.size(), 2u);
    const auto [tileWest, tileEast] = SubsetX(targets[0]);
    const auto [boxWest, boxEast] = SubsetX(targets[1]);
    // 0.5 degree of the tile's 3, about 44 km at 37 N, and a cell beyond each side.
    EXPECT_GT(boxWest, tileWest);
    EXPECT_LT(boxEast, tileEast);
    EXPECT_NEAR(boxEast - boxWest, 44000, 2000) << targets[1];
    EXPECT_EQ(std::fmod(boxWest - 15, 30), 0) << "not on the product's 30 m grid";

    const Cells a = ReadCells(sandbox.Root() / "box.tif");
    ExpectSameCells(a, ReadCells(sandbox.Root() / "whole.tif"));
    EXPECT_GT(a.width, 10);
}

// A box over two NLCD tiles (N36W102 and N36W99, either side of 99 W), from a service whose
// coverage holds both tiles' envelopes: the raster read without keeping tiles is the raster of
// the two whole tiles, cell for cell, with no nodata left in the corners of the box's Albers
// envelope, where the box's edges curve away from each tile's own part of it.
TEST(CliOnlyBoxTwoTilesTest, TheRasterOfTwoCoverageTilesEqualsTheWholeTilesOne) {
    testing_support::Sandbox sandbox;
    fixtures::NlcdOptions options;
    options.west = -535695;
    options.north = 1791165;
    options.width = 17857;
    options.height = 11748;
    const fs::path coverage = sandbox.Root() / "coverage.tif";
    fixtures::MakeNlcdGeoTiff(coverage, options);
    testing_support::WcsTestServer service(coverage, kCoverageId, sandbox.Root() / "wcs");
    const auto run = [&](const std::string& output, const std::vector<std::string>& more) {
        CliProcess cli(CoverageRunArgs(service, {"--bbox=-99.4,37.1,-98.6,37.7"}, output, more),
                       sandbox.Root());
        EXPECT_EQ(cli.Wait(), 0) << cli.Err() << cli.Out();
    };
    run("whole", {"--mosaic=whole.tif"});
    EXPECT_TRUE(fs::exists(sandbox.Root() / "whole/NLCD_2021/NLCD2021_N36W102"));
    EXPECT_TRUE(fs::exists(sandbox.Root() / "whole/NLCD_2021/NLCD2021_N36W99"));
    const std::size_t wholeRequests = service.Targets().size();
    EXPECT_EQ(wholeRequests, 2u);
    run("box", {"--mosaic=box.tif", "--only-box"});
    EXPECT_TRUE(fs::is_empty(sandbox.Root() / "box"));
    EXPECT_GE(service.Targets().size(), wholeRequests + 2) << "both tiles are asked";

    const Cells box = ReadCells(sandbox.Root() / "box.tif");
    const Cells whole = ReadCells(sandbox.Root() / "whole.tif");
    ExpectSameCells(box, whole);
    // About 72 x 70 km of 30 m cells, every one a class: the service holds them all.
    EXPECT_NEAR(box.width * box.transform[1], 72000, 1000);
    EXPECT_NEAR(-box.height * box.transform[5], 69000, 1000);
    EXPECT_EQ(std::count(box.values.begin(), box.values.end(), 250.0f), 0);
    // The corners of the envelope, outside each tile's own part of it.
    for (const auto& [column, row] :
         {std::pair{0, 0}, std::pair{box.width - 1, 0}, std::pair{0, box.height - 1},
          std::pair{box.width - 1, box.height - 1}})
        EXPECT_NE(box.values[static_cast<std::size_t>(row) * box.width + column], 250.0f);
}

} // namespace

namespace {

// A box across the antimeridian read without keeping tiles: the tiles on both sides are read
// where the box lies, into the same raster past 180 the kept tiles make.
TEST_F(CliOnlyBoxTest, ABoxAcross180IsReadOnBothSides) {
    for (const planning::PlannedTile& tile : tiles.Tiles(Cop30, Box{"-16", "-17", "179", "181"}))
        tiles.Serve(Cop30, tile);
    const auto run = [&](const std::string& output, std::vector<std::string> more) {
        std::vector<std::string> args{"--bbox=179.5,-16.8,-179.5,-16.2",
                                      "--type=cop30",
                                      "--output=" + output,
                                      "--source=" + tiles.Source(),
                                      "--ca-file=server/ca.pem",
                                      "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        CliProcess cli(args, sandbox.Root());
        EXPECT_EQ(cli.Wait(), 0) << cli.Err() << cli.Out();
    };
    run("whole", {"--mosaic=whole.tif"});
    run("box", {"--mosaic=box.tif", "--only-box"});
    const Cells box = ReadCells(sandbox.Root() / "box.tif");
    ExpectSameCells(box, ReadCells(sandbox.Root() / "whole.tif"));
    EXPECT_NEAR(box.transform[0], 179.5, 1.0 / 3600);
    EXPECT_GT(box.transform[0] + box.width * box.transform[1], 180.49);
    // Heights on both sides of the line, none of them Copernicus's nodata.
    const std::size_t middle = static_cast<std::size_t>(box.height / 2) * box.width;
    EXPECT_NE(box.values[middle + 10], -32767);
    EXPECT_NE(box.values[middle + box.width - 10], -32767);
}

} // namespace
