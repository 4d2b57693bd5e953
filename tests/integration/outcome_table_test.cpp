// How a tile that went wrong ends, through the whole program: kestrune-fetch with the real
// dialog, engine and workers against the HTTPS test server. For each kind of failure one row:
// the tile's line, the two final texts, the exit status and the tile in the JSON report.

#include "tests/integration/CliRunner.h"
#include "tests/integration/FetchScenario.h"

#include "planning/DataType.h"
#include "tests/support/ReportCheck.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <sys/mount.h>
#endif

using namespace integration;

namespace {

// Runs the command-line program as a separate process against a local tile server and compares
// what it prints, its exit status and the files it leaves. The first suite plans two tiles, spoils
// the second and follows its reason from the printed line into the JSON report. The second suite
// uses a single tile and failures of the connection itself, and the last test fills a small disk.
// In each test the server is prepared first and the process started after, since the process
// fetches as soon as it runs.
struct OutcomeCase {
    const char* name;
    DataType type;
    // How the second tile of a two-tile box goes wrong; the first is always fine.
    std::function<void(TileServer&, const planning::PlannedTile&, std::vector<std::string>&)> harm;
    // Takes one of two forms, "what happened: reason" or "what happened (reason)". The test cuts
    // the reason out of this text to compare it with the report, so a new row has to keep to one
    // of them.
    const char* line;         // the second tile's line, after its code
    const char* downloadText; // the download status line at the end
    const char* processText;  // the processing status line at the end
    // 0 when the server merely has no such tile, 1 when a transfer or the processing failed.
    int exitStatus;
    const char* reportOutcome;
};

// The behaviour is tied to the tile's own path, so the other tile of the box is still served
// normally. Several settings are joined with "&", as in "truncate=100&reset=1".
void Behave(TileServer& tiles, const planning::PlannedTile& tile, const std::string& behaviour) {
    tiles.server.SetBehaviour(tiles.PathOf(tile), behaviour);
}

// Replaces the tile on the server with other bytes.
void ServeBytes(TileServer& tiles, const planning::PlannedTile& tile, const std::string& bytes) {
    fixtures::WriteFileBytes(tiles.WwwPath(tile), bytes);
}

class OutcomeTableTest : public ::testing::TestWithParam<OutcomeCase> {
protected:
    // The server is built from the sandbox, so the sandbox has to stay declared before it: members
    // are constructed in the order of declaration and destroyed in reverse.
    OutcomeTableTest() : tiles(sandbox) {}
    testing_support::Sandbox sandbox;
    TileServer tiles;
};

TEST_P(OutcomeTableTest, TheTileEndsWithItsReasonEverywhere) {
    const OutcomeCase& c = GetParam();
    if (std::string(c.name) == "Reset" && testing_support::UnderWine())
        GTEST_SKIP() << "Wine: a connection reset by the server arrives as an orderly close";
    const Box box{"40", "39", "-106", "-104"};
    const auto planned = tiles.Tiles(c.type, box);
    ASSERT_EQ(planned.size(), 2u);
    tiles.ServeAll(c.type, planned);
    std::vector<std::string> args{"--north=40",
                                  "--south=39",
                                  "--west=-106",
                                  "--east=-104",
                                  std::string("--type=") + std::string(ProductShortName(c.type)),
                                  "--output=out",
                                  "--source=" + tiles.Source(),
                                  "--ca-file=server/ca.pem",
                                  "--report=report.json"};
    c.harm(tiles, planned[1], args);

    CliProcess cli(args, sandbox.Root());
    EXPECT_EQ(cli.Wait(), c.exitStatus) << cli.Err();
    // The tile's line, once: a failure on standard error, where nothing else reaches the
    // terminal (not even the complaints of GDAL's decoding threads about a damaged tile) but
    // the waits before its retries; a tile not on the server on standard output.
    const std::string tileLine = planned[1].code + "  " + c.line;
    const bool failed = std::string(c.reportOutcome) != "not-on-server";
    std::vector<std::string> diagnostics;
    for (const std::string& line : StatusLines(cli.Err()))
        if (line.rfind("retrying ", 0) != 0)
            diagnostics.push_back(line);
    EXPECT_EQ(diagnostics, failed ? std::vector<std::string>{tileLine} : std::vector<std::string>{})
        << cli.Err();
    const std::vector<std::string> lines = StatusLines(cli.Out());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.downloadText), 1) << cli.Out();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.processText), 1) << cli.Out();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), tileLine), failed ? 0 : 1) << cli.Out();
    EXPECT_TRUE(std::filesystem::exists(sandbox.Root() / "out" / planned[0].resultPath));
    EXPECT_FALSE(std::filesystem::exists(sandbox.Root() / "out" / planned[1].resultPath));
    EXPECT_TRUE(LeftoverDownloads(sandbox.Root() / "out").empty());

    const std::string line = c.line;
    const std::size_t colon = line.find(": ");
    const std::string reason =
        colon != std::string::npos
            ? line.substr(colon + 2)
            : line.substr(line.find('(') + 1, line.size() - line.find('(') - 2);
    // Every kind of end makes a report that follows the schema.
    EXPECT_TRUE(testing_support::ReportIsValid(sandbox.Root() / "report.json"));
    const nlohmann::json report = testing_support::LoadReport(sandbox.Root() / "report.json");
    const nlohmann::json tile = testing_support::ReportTile(report, planned[1].code);
    ASSERT_FALSE(tile.is_null()) << report.dump(2);
    EXPECT_EQ(tile["url"], planned[1].url);
    EXPECT_EQ(tile["product"], ProductShortName(c.type));
    EXPECT_EQ(tile["outcome"], c.reportOutcome);
    EXPECT_EQ(tile["reason"], reason);
}

// The processing text when the harmed tile never got as far as processing: only the good tile is
// counted.
const char* const kFine = "Processed 1 map ...... Processing complete.";

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfEnd, OutcomeTableTest,
    ::testing::Values(
        OutcomeCase{"NotOnTheServer", Srtm1,
                    [](TileServer& t, const planning::PlannedTile& tile, auto&) {
                        Behave(t, tile, "status=404");
                    },
                    "not on the server (HTTP 404)",
                    "Downloaded map 1 of 1 ...... Download complete. 1 not on the server.", kFine,
                    0, "not-on-server"},
        OutcomeCase{"Unavailable", Ned1,
                    [](TileServer& t, const planning::PlannedTile& tile, auto&) {
                        Behave(t, tile, "status=503");
                    },
                    "transfer failed: HTTP 503 from the server",
                    "Downloaded map 1 of 2 ...... 1 map could not be fetched.", kFine, 1,
                    "transfer-failed"},
        OutcomeCase{"Reset", Srtm1,
                    [](TileServer& t, const planning::PlannedTile& tile, auto&) {
                        Behave(t, tile, "truncate=100&reset=1");
                    },
                    "transfer failed: the connection was reset",
                    "Downloaded map 1 of 2 ...... 1 map could not be fetched.", kFine, 1,
                    "transfer-failed"},
        OutcomeCase{"CutShort", Nlcd2021,
                    [](TileServer& t, const planning::PlannedTile& tile, auto&) {
                        Behave(t, tile, "truncate=100");
                    },
                    "transfer failed: the body was cut short",
                    "Downloaded map 1 of 2 ...... 1 map could not be fetched.", kFine, 1,
                    "transfer-failed"},
        // A body without a length that ends early is a complete transfer to libcurl; its
        // TIFF's directories show it cut, and it is tried again as a cut body with a length is.
        OutcomeCase{"CopernicusWithoutALengthCutShort", Cop90,
                    [](TileServer& t, const planning::PlannedTile& tile, auto&) {
                        Behave(t, tile, "nolength=1&cut=50");
                    },
                    "transfer failed: the body was cut short",
                    "Downloaded map 1 of 2 ...... 1 map could not be fetched.", kFine, 1,
                    "transfer-failed"},
        OutcomeCase{"HtmlInsteadOfATile", Srtm1,
                    [](TileServer& t, const planning::PlannedTile& tile, auto&) {
                        ServeBytes(t, tile, "<html><body>Please sign in</body></html>");
                        Behave(t, tile, "type=text/html");
                    },
                    "processing failed: not a ZIP archive (the server sent text/html)",
                    "Downloaded map 1 of 2 ...... 1 map could not be fetched.",
                    "Processed 1 map ...... 1 map could not be processed.", 1, "processing-failed"},
        OutcomeCase{"CorruptZip", Srtm1,
                    [](TileServer& t, const planning::PlannedTile& tile, auto&) {
                        fixtures::ZipEntry entry =
                            fixtures::Entry(tile.code + ".hgt", std::string(3000, 'z'));
                        entry.corruptCrc = true;
                        fixtures::MakeZip(t.WwwPath(tile), {entry});
                    },
                    "processing failed: CRC error in N39W105.hgt",
                    "Downloaded map 1 of 2 ...... 1 map could not be fetched.",
                    "Processed 1 map ...... 1 map could not be processed.", 1, "processing-failed"},
        OutcomeCase{"NedNotFloat32", Ned1,
                    [](TileServer& t, const planning::PlannedTile& tile, auto&) {
                        fixtures::NedOptions options;
                        options.int16 = true;
                        options.west = tile.lon;
                        options.north = tile.lat + 1;
                        options.cellSize = 1.0 / 36;
                        fixtures::MakeNedGeoTiff(t.WwwPath(tile), options);
                    },
                    "processing failed: not a 1-band Float32 raster",
                    "Downloaded map 1 of 2 ...... 1 map could not be fetched.",
                    "Processed 1 map ...... 1 map could not be processed.", 1,
                    "processing-failed"}),
    [](const auto& info) { return std::string(info.param.name); });

// Failures that hit every tile: the first reason becomes the final text.
struct WholeFetchCase {
    const char* name;
    // Appended after the common arguments, which name no CA file. An empty list therefore leaves
    // the test server's certificate unknown to the program, while the proxy row supplies the CA
    // file so that only the proxy can fail.
    std::vector<std::string> extraArgs;
    const char* reason;
};

class WholeFetchFailureTest : public ::testing::TestWithParam<WholeFetchCase> {
protected:
    WholeFetchFailureTest() : tiles(sandbox) {}
    testing_support::Sandbox sandbox;
    TileServer tiles;
};

TEST_P(WholeFetchFailureTest, NamesItsReasonOnce) {
    const WholeFetchCase& c = GetParam();
    const Box box{"40", "39", "-106", "-105"};
    const auto planned = tiles.Tiles(Ned1, box);
    tiles.ServeAll(Ned1, planned);
    std::vector<std::string> args{"--north=40",
                                  "--south=39",
                                  "--west=-106",
                                  "--east=-105",
                                  "--type=ned1",
                                  "--output=out",
                                  "--source=" + tiles.Source(),
                                  "--quiet"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());

    CliProcess cli(args, sandbox.Root());
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();

    EXPECT_EQ(cli.Out(), "");
    EXPECT_EQ(cli.Err(), planned[0].code + "  transfer failed: " + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    EveryTile, WholeFetchFailureTest,
    ::testing::Values(
        WholeFetchCase{"UntrustedCertificate", {}, "the server's certificate is not trusted"},
        WholeFetchCase{"DeadProxy",
                       {"--ca-file=server/ca.pem", "--proxy=127.0.0.1:1"},
                       "could not connect to the proxy 127.0.0.1:1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk is named as such; it needs a small file system of its own (root may mount one).
// The space check before the fetch counts the product's estimate, so the file system has room
// for that, and the server sends more than it holds.
TEST(DiskFullTest, ADownloadThatDoesNotFitSaysTheDiskIsFull) {
    testing_support::Sandbox sandbox;
    TileServer tiles(sandbox);
    const std::filesystem::path out = sandbox.MakeDirectory("out");
#ifdef _WIN32
    GTEST_SKIP() << "Windows: no file system of its own can be made for a test";
#else
    if (::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=100m") != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    struct Unmount {
        std::filesystem::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{out};
#endif
    const Box box{"40", "39", "-106", "-105"};
    const auto planned = tiles.Tiles(Ned1, box);
    tiles.server.SetBehaviour(tiles.PathOf(planned[0]), "size=150000000");

    CliProcess cli({"--north=40", "--south=39", "--west=-106", "--east=-105", "--type=ned1",
                    "--output=out", "--source=" + tiles.Source(), "--ca-file=server/ca.pem",
                    "--quiet"},
                   sandbox.Root());
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();

    EXPECT_EQ(cli.Out(), "");
    EXPECT_EQ(cli.Err(), planned[0].code + "  transfer failed: disk full\n");
    EXPECT_TRUE(LeftoverDownloads(out).empty());
}

} // namespace
