// kestrune-fetch from start to end against the HTTPS test server: outputs on disk, the lines it
// prints, --quiet, Ctrl-C, the live line on a terminal and the exit statuses.

#include "tests/integration/CliRunner.h"
#include "tests/integration/FetchScenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace integration;

namespace {

class CliFetchTest : public ::testing::Test {
protected:
    CliFetchTest() : tiles(sandbox) {}

    // The box options, the product, the output folder, the server and its authority.
    std::vector<std::string> Args(const char* type, const Box& box,
                                  std::vector<std::string> more = {}) const {
        std::vector<std::string> args{
            std::string("--north=") + box.north, std::string("--south=") + box.south,
            std::string("--west=") + box.west,   std::string("--east=") + box.east,
            std::string("--type=") + type,       "--output=out",
            "--source=" + tiles.Source(),        "--ca-file=server/ca.pem"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::filesystem::path Out() const { return sandbox.Root() / "out"; }

    testing_support::Sandbox sandbox;
    TileServer tiles;
};

struct ProductCase {
    const char* option;
    DataType type;
    friend void PrintTo(const ProductCase& c, std::ostream* out) { *out << c.option; }
};

class CliProductTest : public CliFetchTest, public ::testing::WithParamInterface<ProductCase> {};

TEST_P(CliProductTest, FetchesEveryTileAndPrintsTheStatusLines) {
    const Box box{"40", "39", "-106", "-104"};
    const auto planned = tiles.Tiles(GetParam().type, box);
    ASSERT_EQ(planned.size(), 2u);
    tiles.ServeAll(GetParam().type, planned);

    CliProcess cli(Args(GetParam().option, box), sandbox.Root());
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();

    for (const planning::PlannedTile& tile : planned)
        EXPECT_TRUE(std::filesystem::exists(Out() / tile.resultPath)) << tile.resultPath;
    EXPECT_TRUE(LeftoverDownloads(Out()).empty());
    std::vector<std::string> lines = StatusLines(cli.Out());
    ASSERT_EQ(lines.size(), 6u) << cli.Out();
    // The plan first, then each tile as it ends (in whatever order the transfers and workers
    // finished), the final texts and the summary.
    EXPECT_EQ(lines[0], "2 tiles planned: 0 present, 2 to fetch");
    std::vector<std::string> codes;
    for (int i = 1; i <= 2; ++i) {
        const std::size_t gap = lines[i].find("  processed (");
        ASSERT_NE(gap, std::string::npos) << lines[i];
        codes.push_back(lines[i].substr(0, gap));
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{planned[1].code, planned[0].code}));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
              (std::vector<std::string>{"Downloaded map 2 of 2 ...... Download complete.",
                                        "Processed 2 maps ...... Processing complete.",
                                        "2 tiles: 2 processed"}));
    EXPECT_EQ(cli.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryProduct, CliProductTest,
                         ::testing::Values(ProductCase{"srtm1", Srtm1}, ProductCase{"ned1", Ned1},
                                           ProductCase{"ned13", Ned13},
                                           ProductCase{"nlcd2021", Nlcd2021}),
                         [](const auto& info) { return std::string(info.param.option); });

TEST_F(CliFetchTest, QuietPrintsOnlyTheFinalTexts) {
    const Box box{"40", "39", "-106", "-105"};
    tiles.ServeAll(Ned1, tiles.Tiles(Ned1, box));

    CliProcess cli(Args("ned1", box, {"--quiet"}), sandbox.Root());
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();

    EXPECT_EQ(cli.Out(), "Downloaded map 1 of 1 ...... Download complete.\n"
                         "Processed 1 map ...... Processing complete.\n");
}

// A tile the server does not have (the ocean) is no failure; one it failed to send is.
TEST_F(CliFetchTest, AnAbsentTileExitsWithZeroAndAFailedOneWithOne) {
    const Box box{"40", "38", "-106", "-105"};
    const auto planned = tiles.Tiles(Srtm1, box);
    tiles.Serve(Srtm1, planned[0]); // the other one answers 404

    CliProcess absent(Args("srtm1", box, {"--quiet"}), sandbox.Root());
    EXPECT_EQ(absent.Wait(), 0) << absent.Err();
    EXPECT_EQ(absent.Out(), "Downloaded map 1 of 1 ...... Download complete.\n"
                            "Processed 1 map ...... Processing complete.\n"
                            "N39W106  not on the server (HTTP 404)\n");
    EXPECT_TRUE(std::filesystem::exists(Out() / planned[0].resultPath));

    tiles.server.SetBehaviour(tiles.PathOf(planned[1]), "status=503");
    CliProcess failed(Args("srtm1", box, {"--quiet", "--report=report.json"}), sandbox.Root());
    EXPECT_EQ(failed.Wait(), 1) << failed.Err();
    EXPECT_EQ(failed.Out(), "No map could be downloaded: HTTP 503 from the server.\n"
                            "Processed 0 maps ...... Processing complete.\n"
                            "N39W106  transfer failed: HTTP 503 from the server\n");
    // The report holds every tile, the present one first (plan order).
    const std::string report = fixtures::ReadFileBytes(sandbox.Root() / "report.json");
    const std::size_t present = report.find("\"code\": \"N38W106\", \"url\": \"" + planned[0].url +
                                            "\", \"outcome\": \"present\"");
    const std::size_t failure = report.find(
        "\"code\": \"N39W106\", \"url\": \"" + planned[1].url +
        "\", \"outcome\": \"transfer-failed\", \"reason\": \"HTTP 503 from the server\", "
        "\"httpStatus\": 503, \"bytes\": 0");
    EXPECT_NE(present, std::string::npos) << report;
    EXPECT_NE(failure, std::string::npos) << report;
    EXPECT_LT(present, failure);
    EXPECT_NE(report.find("\"totals\": {\"tiles\": 2, \"present\": 1, \"processed\": 0, "
                          "\"not-on-server\": 0, \"transfer-failed\": 1"),
              std::string::npos)
        << report;
}

TEST_F(CliFetchTest, ATileThatFailedForAMomentIsRetriedAndSaidSo) {
    const Box box{"39", "38", "-106", "-105"};
    const auto planned = tiles.Tiles(Srtm1, box);
    tiles.ServeAll(Srtm1, planned);
    tiles.server.SetBehaviour(tiles.PathOf(planned[0]), "status=503&times=1");

    CliProcess fetch(Args("srtm1", box, {"--report=report.json"}), sandbox.Root());

    EXPECT_EQ(fetch.Wait(), 0) << fetch.Err();
    EXPECT_NE(fetch.Out().find("retrying N38W106 in 1 s (HTTP 503)\n"), std::string::npos)
        << fetch.Out();
    EXPECT_TRUE(std::filesystem::exists(Out() / planned[0].resultPath));
    EXPECT_NE(fixtures::ReadFileBytes(sandbox.Root() / "report.json").find("\"attempts\": 2"),
              std::string::npos);
}

// The output directory is a file system of its own of 20 MiB (21.0 MB): a NED 1/3" tile (300 MB
// download, 468 MB result) cannot fit, and the fetch says so before any transfer.
TEST_F(CliFetchTest, AnOutputDirectoryTooSmallForThePlanStopsBeforeAnyTransfer) {
    if (::geteuid() != 0 || ::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace here to make a small file system in";
    const Box box{"40", "39", "-106", "-105"};
    tiles.ServeAll(Ned13, tiles.Tiles(Ned13, box));
    std::filesystem::create_directory(Out());
    const std::vector<std::string> inSmallDisk{
        "/usr/bin/unshare", "-m", "/bin/sh", "-c",
        "mount -t tmpfs -o size=20m tmpfs out && exec \"$0\" \"$@\""};

    CliProcess cli(Args("ned13", box), sandbox.Root(), false, inSmallDisk);

    EXPECT_EQ(cli.Wait(), 2) << cli.Err();
    EXPECT_NE(cli.Err().find("The output directory " + Out().string() +
                             " has 21.0 MB free, but "
                             "this fetch needs about 768.0 MB"),
              std::string::npos)
        << cli.Err();
    EXPECT_TRUE(tiles.server.Requests().empty());
    EXPECT_TRUE(std::filesystem::is_empty(Out()));
}

// The server sends, for one tile, the raster of its neighbour, and for the other one without
// georeferencing: neither is published, so a later fetch does not skip them as present.
TEST_F(CliFetchTest, ANedRasterOfAnotherPlaceOrOfNoPlaceIsNotPublished) {
    const Box box{"40", "39", "-106", "-104"};
    const auto planned = tiles.Tiles(Ned1, box);
    ASSERT_EQ(planned.size(), 2u);
    const auto served = [&](const planning::PlannedTile& tile) {
        const auto path = sandbox.Root() / "www" / tiles.PathOf(tile).substr(1);
        std::filesystem::create_directories(path.parent_path());
        return path;
    };
    fixtures::NedOptions options;
    options.cellSize = 1.0 / 36;
    options.west = planned[1].lon;
    options.north = planned[1].lat + 1;
    fixtures::MakeNedGeoTiff(served(planned[0]), options);
    options.georeferenced = false;
    fixtures::MakeNedGeoTiff(served(planned[1]), options);

    CliProcess cli(Args("ned1", box, {"--quiet"}), sandbox.Root());

    EXPECT_EQ(cli.Wait(), 1) << cli.Err();
    EXPECT_NE(cli.Out().find(planned[0].code + "  processing failed: covers W -105.0000 S 39.0000 "
                                               "E -104.0000 N 40.0000, not the tile's W -106.0000"),
              std::string::npos)
        << cli.Out();
    EXPECT_NE(cli.Out().find(planned[1].code + "  processing failed: not georeferenced"),
              std::string::npos)
        << cli.Out();
    for (const planning::PlannedTile& tile : planned)
        EXPECT_FALSE(std::filesystem::exists(Out() / tile.resultPath)) << tile.resultPath;
    EXPECT_TRUE(LeftoverDownloads(Out()).empty());
}

// Verification is never switched off: without the test authority nothing is fetched.
TEST_F(CliFetchTest, WithoutTheAuthorityTheServerIsNotTrusted) {
    const Box box{"40", "39", "-106", "-105"};
    tiles.ServeAll(Ned1, tiles.Tiles(Ned1, box));
    auto args = Args("ned1", box, {"--quiet"});
    args.erase(std::find(args.begin(), args.end(), "--ca-file=server/ca.pem"));

    CliProcess cli(args, sandbox.Root());
    EXPECT_EQ(cli.Wait(), 1);

    EXPECT_EQ(cli.Out(), "No map could be downloaded: the server's certificate is not trusted.\n"
                         "Processed 0 maps ...... Processing complete.\n"
                         "n40w106  transfer failed: the server's certificate is not trusted\n");
    EXPECT_TRUE(tiles.server.Requests().empty());
    EXPECT_TRUE(LeftoverDownloads(Out()).empty());
}

TEST_F(CliFetchTest, UsageMistakesExitWithTwo) {
    const Box good{"40", "39", "-106", "-105"};
    const Box southOfItsSouth{"38", "39", "-106", "-105"};
    CliProcess missingAuthority(Args("ned1", good, {"--ca-file=no-such.pem"}), sandbox.Root());
    EXPECT_EQ(missingAuthority.Wait(), 2);
    EXPECT_NE(missingAuthority.Err().find("no-such.pem"), std::string::npos);

    CliProcess rejectedBox(Args("ned1", southOfItsSouth), sandbox.Root());
    EXPECT_EQ(rejectedBox.Wait(), 2);

    EXPECT_TRUE(tiles.server.Requests().empty());
}

TEST_F(CliFetchTest, CtrlCCancelsCleansUpAndExitsWith130) {
    const Box box{"40", "38", "-106", "-104"};
    const auto planned = tiles.Tiles(Ned1, box);
    tiles.ServeAll(Ned1, planned);
    for (std::size_t i = 1; i < planned.size(); ++i)
        tiles.server.SetBehaviour(tiles.PathOf(planned[i]), "truncate=100&stall=60");

    CliProcess cli(Args("ned1", box), sandbox.Root());
    // Ctrl-C once the first tile is in and the others hang mid-transfer.
    for (int i = 0; i < 3000; ++i) {
        if (cli.Out().find(planned[0].code + "  processed") != std::string::npos &&
            tiles.server.Requests().size() == planned.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cli.Interrupt();
    EXPECT_EQ(cli.Wait(), 130) << cli.Err();

    const std::vector<std::string> lines = StatusLines(cli.Out());
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
              (std::vector<std::string>{
                  "Downloaded 1 maps before operation was canceled.",
                  "Processed 1 map ...... Processing complete.", planned[1].code + "  cancelled",
                  planned[2].code + "  cancelled", planned[3].code + "  cancelled",
                  "4 tiles: 1 processed, 3 cancelled"}));
    EXPECT_TRUE(std::filesystem::exists(Out() / planned[0].resultPath));
    EXPECT_TRUE(LeftoverDownloads(Out()).empty());
}

TEST_F(CliFetchTest, OnATerminalALiveLineFollowsTheStatusLines) {
    const Box box{"40", "39", "-106", "-104"};
    tiles.ServeAll(Ned1, tiles.Tiles(Ned1, box));

    CliProcess cli(Args("ned1", box), sandbox.Root(), true);
    if (!cli.Started())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();

    const std::string shown = cli.Out();
    EXPECT_NE(shown.find("\r\033[KDownloaded 2 of 2, processed 2 of 2, "), std::string::npos)
        << shown;
    // The live line is gone before the final texts and the summary.
    EXPECT_NE(shown.find("\r\033[KDownloaded map 2 of 2 ...... Download complete.\r\n"
                         "Processed 2 maps ...... Processing complete.\r\n"
                         "2 tiles: 2 processed\r\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Total MB downloaded = "), std::string::npos);
}

} // namespace
