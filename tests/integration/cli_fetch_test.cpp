// kestrune-fetch from start to end against the HTTPS test server: outputs on disk, the lines it
// prints, --quiet, Ctrl-C, the live line on a terminal and the exit statuses.

#include "tests/integration/CliRunner.h"
#include "tests/integration/FetchScenario.h"

#include "planning/TileSources.h"
#include "platform/Utf8Path.h"
#include "settings/SettingsStore.h"
#include "tests/support/ReportCheck.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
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
    // The same for several products at once: each takes its source from the settings, which
    // name the test server for every product.
    std::vector<std::string> ArgsForSeveral(const char* types, const Box& box,
                                            std::vector<std::string> more = {}) const {
        for (const char* name : {planning::kSrtmSourceName, planning::kUsgsSourceName})
            EXPECT_TRUE(settings::WriteSetting(settings::kKey, name, tiles.Source()));
        std::vector<std::string> args = Args(types, box, std::move(more));
        args.erase(std::find_if(args.begin(), args.end(), [](const std::string& arg) {
            return arg.rfind("--source=", 0) == 0;
        }));
        return args;
    }
    std::filesystem::path Out() const { return sandbox.Root() / "out"; }

    // The two GLO-90 tiles from 2 S to 1 S, 31 E to 33 E, both on the server.
    std::vector<planning::PlannedTile> ServedCopernicusPair() const {
        const auto planned = tiles.Tiles(Cop90, Box{"-1", "-2", "31", "33"});
        EXPECT_EQ(planned.size(), 2u);
        tiles.ServeAll(Cop90, planned);
        return planned;
    }
    // `bytes` as the tile's result on disk, as a fetch before this one left it.
    void PutOnDisk(const planning::PlannedTile& tile, const std::string& bytes) const {
        std::filesystem::create_directories((Out() / tile.resultPath).parent_path());
        fixtures::WriteFileBytes(Out() / tile.resultPath, bytes);
    }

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
    ASSERT_EQ(cli.Wait(), 0) << cli.Err() << cli.Out();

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
                                           ProductCase{"nlcd2021", Nlcd2021},
                                           ProductCase{"cop30", Cop30},
                                           ProductCase{"cop90", Cop90}),
                         [](const auto& info) { return std::string(info.param.option); });

// East may be 180 itself: the column from 179 E to the antimeridian is fetched like any other.
TEST_F(CliFetchTest, FetchesTheColumnWestOfTheAntimeridian) {
    const Box box{"-16", "-17", "178.5", "180"};
    const auto planned = tiles.Tiles(Srtm1, box);
    ASSERT_EQ(planned.size(), 2u);
    EXPECT_EQ(planned[1].code, "S17E179");
    tiles.ServeAll(Srtm1, planned);

    CliProcess cli(Args("srtm1", box, {"--quiet"}), sandbox.Root());
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();
    EXPECT_TRUE(std::filesystem::exists(Out() / "SRTM/S17E179.hgt"));
}

// Copernicus tiles at the bucket's own paths, named after the south-west corner: one fine, one
// over the ocean (404), one withheld (403), one whose raster is some other tile's.
TEST_P(CliProductTest, CopernicusTilesAreCheckedAndPublishedAsGeoTiff) {
    if (GetParam().type != Cop30 && GetParam().type != Cop90)
        GTEST_SKIP() << "Copernicus only";
    const DataType type = GetParam().type;
    const char* glo = type == Cop30 ? "10" : "30";
    const char* folder = type == Cop30 ? "COP30" : "COP90";
    const Box box{"0", "-2", "30", "32"};
    const auto planned = tiles.Tiles(type, box);
    ASSERT_EQ(planned.size(), 4u);
    const planning::PlannedTile& fine = planned[2];
    ASSERT_EQ(fine.code, "S02_00_E031_00");
    const std::string name = std::string("Copernicus_DSM_COG_") + glo + "_S02_00_E031_00_DEM";
    EXPECT_EQ(tiles.PathOf(fine), "/" + name + "/" + name + ".tif");
    tiles.Serve(type, fine); // spans 31..32 E, 2..1 S
    tiles.server.SetBehaviour(tiles.PathOf(planned[1]), "status=403");
    fixtures::NedOptions elsewhere;
    elsewhere.west = 31;
    elsewhere.north = 1;
    elsewhere.cellSize = 1.0 / 36;
    const std::filesystem::path wrong = sandbox.Root() / "www" / tiles.PathOf(planned[3]).substr(1);
    std::filesystem::create_directories(wrong.parent_path());
    fixtures::MakeNedGeoTiff(wrong, elsewhere);

    CliProcess cli(Args(GetParam().option, box), sandbox.Root());
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();
    const std::string out = cli.Out();
    EXPECT_NE(out.find(planned[0].code + "  not on the server (HTTP 404)"), std::string::npos)
        << out;
    EXPECT_NE(out.find(planned[1].code + "  not on the server (HTTP 403)"), std::string::npos)
        << out;
    const std::string err = cli.Err();
    EXPECT_EQ(err.rfind(planned[3].code + "  processing failed: not this tile", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(std::filesystem::exists(Out() / folder / (name + ".tif")));
    EXPECT_FALSE(std::filesystem::exists(Out() / planned[3].resultPath));
    EXPECT_NE(fixtures::ReadFileBytes(Out() / folder / "ATTRIBUTION.txt")
                  .find("provided under COPERNICUS by the European Union and ESA"),
              std::string::npos);
    EXPECT_TRUE(LeftoverDownloads(Out()).empty());
}

// A tile that downloads alone has its blocks checked as they arrive, one beside another by its
// worker from the file: a tile spoilt on the server fails the same way either way.
TEST_F(CliFetchTest, ASpoiltCopernicusTileFailsAloneAsBesideAnother) {
    const auto planned = ServedCopernicusPair();
    const std::filesystem::path served = tiles.WwwPath(planned[0]);
    std::string spoilt = fixtures::ReadFileBytes(served);
    spoilt.replace(spoilt.size() / 2, 256, std::string(256, 'Z'));
    fixtures::WriteFileBytes(served, spoilt);
    const auto reason = [&](const Box& box) {
        CliProcess cli(Args("cop90", box, {"--quiet"}), sandbox.Root());
        EXPECT_EQ(cli.Wait(), 1) << cli.Err();
        EXPECT_FALSE(std::filesystem::exists(Out() / planned[0].resultPath));
        std::filesystem::remove_all(Out());
        return cli.Err();
    };
    const std::string alone = reason(Box{"-1", "-2", "31", "32"});
    EXPECT_EQ(alone.rfind(planned[0].code + "  processing failed: cut short or damaged: rows ", 0),
              0u)
        << alone;
    const std::string besideAnother = reason(Box{"-1", "-2", "31", "33"});
    EXPECT_EQ(besideAnother.substr(0, besideAnother.find('\n')), alone.substr(0, alone.find('\n')));
}

// A Copernicus tile cut short on disk (a full disk, a copy that stopped) is no tile: it goes
// aside as <name>.bad and is fetched again, and where the server no longer has it the raster
// of the box names it as not on disk and is made without it.
TEST_F(CliFetchTest, ACopernicusTileCutShortOnDiskIsFetchedAgain) {
    const Box box{"-1", "-2", "31", "33"};
    const auto planned = ServedCopernicusPair();
    for (const auto& tile : planned) {
        const std::string whole = fixtures::ReadFileBytes(tiles.WwwPath(tile));
        PutOnDisk(tile, whole.substr(0, whole.size() / 2));
    }
    tiles.server.SetBehaviour(tiles.PathOf(planned[1]), "status=404");

    CliProcess cli(Args("cop90", box, {"--quiet", "--mosaic=out/box.tif", "--report=report.json"}),
                   sandbox.Root());
    EXPECT_EQ(cli.Wait(), 0) << cli.Err() << cli.Out();
    for (const auto& tile : planned)
        EXPECT_TRUE(std::filesystem::exists(Out() / (tile.resultPath + ".bad"))) << tile.code;
    EXPECT_EQ(fixtures::ReadFileBytes(Out() / planned[0].resultPath),
              fixtures::ReadFileBytes(tiles.WwwPath(planned[0])));
    EXPECT_FALSE(std::filesystem::exists(Out() / planned[1].resultPath));
    const auto raster =
        nlohmann::json::parse(fixtures::ReadFileBytes(sandbox.Root() / "report.json"))["raster"];
    EXPECT_EQ(raster["status"], "made") << raster.dump();
    EXPECT_EQ(raster["notOnDisk"], nlohmann::json::array({planned[1].resultPath})) << raster.dump();
    EXPECT_EQ(raster["badTiles"], nlohmann::json::array());
    EXPECT_TRUE(std::filesystem::exists(Out() / "box.tif"));
}

// A Copernicus tile spoilt on disk with its length whole looks like a tile until it is read: the
// raster of the box names it, leaves it as nodata and sets it aside, and the next fetch fetches
// it again.
TEST_F(CliFetchTest, ACopernicusTileSpoiltOnDiskIsNamedByTheRasterAndFetchedAgain) {
    const Box box{"-1", "-2", "31", "33"};
    const auto planned = ServedCopernicusPair();
    PutOnDisk(planned[0], fixtures::ReadFileBytes(tiles.WwwPath(planned[0])));
    std::string spoilt = fixtures::ReadFileBytes(tiles.WwwPath(planned[1]));
    spoilt.replace(spoilt.size() / 2, 256, std::string(256, 'Z'));
    PutOnDisk(planned[1], spoilt);
    const auto raster = [&] {
        return nlohmann::json::parse(
            fixtures::ReadFileBytes(sandbox.Root() / "report.json"))["raster"];
    };
    const std::vector<std::string> args =
        Args("cop90", box, {"--quiet", "--mosaic=out/box.tif", "--report=report.json"});

    CliProcess first(args, sandbox.Root());
    EXPECT_EQ(first.Wait(), 0) << first.Err();
    EXPECT_TRUE(tiles.server.Requests().empty());
    ASSERT_EQ(raster()["badTiles"].size(), 1u) << raster().dump();
    EXPECT_EQ(raster()["badTiles"][0]["path"], planned[1].resultPath);
    const std::string reason = raster()["badTiles"][0]["reason"];
    EXPECT_EQ(reason.rfind("cannot be read: ", 0), 0u) << reason;
    EXPECT_NE(reason.find("(set aside as " + planned[1].resultPath + ".bad)"), std::string::npos)
        << reason;
    EXPECT_TRUE(std::filesystem::exists(Out() / (planned[1].resultPath + ".bad")));
    EXPECT_FALSE(std::filesystem::exists(Out() / planned[1].resultPath));

    CliProcess next(args, sandbox.Root());
    EXPECT_EQ(next.Wait(), 0) << next.Err();
    EXPECT_EQ(fixtures::ReadFileBytes(Out() / planned[1].resultPath),
              fixtures::ReadFileBytes(tiles.WwwPath(planned[1])));
    EXPECT_EQ(raster()["badTiles"], nlohmann::json::array()) << raster().dump();
}

// S3 states the MD5 of a one-piece object as its ETag: a tile whose bytes are not those is not
// kept, one whose bytes are is.
TEST_F(CliFetchTest, ATileIsKeptOnlyWithTheMd5ItsS3EtagStates) {
    const Box box{"-1", "-2", "31", "33"};
    const auto planned = ServedCopernicusPair();
    const std::string md5Command = "md5sum < '" + tiles.WwwPath(planned[0]).string() + "' > " +
                                   (sandbox.Root() / "md5").string();
    ASSERT_EQ(std::system(md5Command.c_str()), 0);
    const std::string md5 = fixtures::ReadFileBytes(sandbox.Root() / "md5").substr(0, 32);
    tiles.server.SetBehaviour(tiles.PathOf(planned[0]), "amz=1&etag=\"" + md5 + "\"");
    tiles.server.SetBehaviour(tiles.PathOf(planned[1]),
                              "amz=1&etag=\"0123456789abcdef0123456789abcdef\"");

    CliProcess cli(Args("cop90", box, {"--quiet"}), sandbox.Root());
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();
    const std::string said = cli.Out() + cli.Err();
    EXPECT_TRUE(std::filesystem::exists(Out() / planned[0].resultPath)) << said;
    EXPECT_NE(said.find(planned[1].code + "  processing failed: the download does not match "
                                          "the MD5 the server gave for it"),
              std::string::npos)
        << said;
    EXPECT_FALSE(std::filesystem::exists(Out() / planned[1].resultPath));
    EXPECT_TRUE(LeftoverDownloads(Out()).empty());
}

// A tile as published is checked without GDAL: a copy of the program with no raster module
// beside it still checks and publishes it, and only a tile that GDAL alone can place (one in
// another datum) fails for want of the module.
TEST_F(CliFetchTest, CopernicusTilesAsPublishedNeedNoRasterModule) {
    const Box box{"-1", "-2", "31", "33"};
    const auto planned = tiles.Tiles(Cop90, box);
    ASSERT_EQ(planned.size(), 2u);
    tiles.Serve(Cop90, planned[0]);
    fixtures::NedOptions nad83; // no projection named: NAD83
    nad83.west = planned[1].lon;
    nad83.north = planned[1].lat + 1;
    nad83.width = nad83.height = 1200;
    nad83.cellSize = 1.0 / 1200;
    std::filesystem::create_directories(tiles.WwwPath(planned[1]).parent_path());
    fixtures::MakeNedGeoTiff(tiles.WwwPath(planned[1]), nad83);

#ifdef _WIN32
    GTEST_SKIP() << "Windows: the program is copied and run alone by a Linux shell";
#endif
    CliProcess cli(Args("cop90", box, {"--quiet"}), sandbox.Root(), false,
                   {"/bin/sh", "-c", "cp \"$0\" ./alone && exec ./alone \"$@\""});
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();
    EXPECT_TRUE(std::filesystem::exists(Out() / planned[0].resultPath)) << cli.Err();
    EXPECT_EQ(cli.Err(), planned[1].code + "  processing failed: the raster module " +
                             "kestrune-raster.so is not installed beside the program\n");
    EXPECT_FALSE(std::filesystem::exists(Out() / planned[1].resultPath));
}

// A script reads what went wrong on standard error and the run's news on standard output;
// --quiet leaves only the former.
TEST_F(CliFetchTest, FailuresGoToStandardErrorAndQuietLeavesOnlyThem) {
    const Box box{"40", "37", "-106", "-105"};
    const auto planned = tiles.Tiles(Srtm1, box);
    ASSERT_EQ(planned.size(), 3u);
    tiles.Serve(Srtm1, planned[0]);
    tiles.server.SetBehaviour(tiles.PathOf(planned[1]), "status=400");
    tiles.server.SetBehaviour(tiles.PathOf(planned[2]), "status=404");
    const std::string failure = planned[1].code + "  transfer failed: HTTP 400 from the server\n";

    CliProcess cli(Args("srtm1", box), sandbox.Root());
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();
    EXPECT_EQ(cli.Err(), failure);
    const std::vector<std::string> lines = StatusLines(cli.Out());
    ASSERT_EQ(lines.size(), 6u) << cli.Out();
    EXPECT_EQ(lines[0], "3 tiles planned: 0 present, 3 to fetch");
    const std::set<std::string> tileLines{lines[1], lines[2]};
    EXPECT_EQ(tileLines.count(planned[2].code + "  not on the server (HTTP 404)"), 1u) << cli.Out();
    EXPECT_EQ(std::count_if(tileLines.begin(), tileLines.end(),
                            [&](const std::string& line) {
                                return line.rfind(planned[0].code + "  processed (", 0) == 0;
                            }),
              1)
        << cli.Out();
    EXPECT_EQ(lines[3],
              "Downloaded map 1 of 2 ...... 1 map could not be fetched. 1 not on the server.");
    EXPECT_EQ(lines[4], "Processed 1 map ...... Processing complete.");
    EXPECT_EQ(lines[5], "3 tiles: 1 processed, 1 not on the server, 1 transfer failed");

    std::filesystem::remove_all(Out());
    CliProcess quiet(Args("srtm1", box, {"--quiet"}), sandbox.Root());
    EXPECT_EQ(quiet.Wait(), 1) << quiet.Err();
    EXPECT_EQ(quiet.Out(), "");
    EXPECT_EQ(quiet.Err(), failure);
}

// A tile the server does not have (the ocean) is no failure; one it failed to send is.
TEST_F(CliFetchTest, AnAbsentTileExitsWithZeroAndAFailedOneWithOne) {
    const Box box{"40", "38", "-106", "-105"};
    const auto planned = tiles.Tiles(Srtm1, box);
    tiles.Serve(Srtm1, planned[0]); // the other one answers 404

    CliProcess absent(Args("srtm1", box, {"--quiet"}), sandbox.Root());
    EXPECT_EQ(absent.Wait(), 0) << absent.Err();
    EXPECT_EQ(absent.Out(), "");
    EXPECT_EQ(absent.Err(), "");
    EXPECT_TRUE(std::filesystem::exists(Out() / planned[0].resultPath));

    tiles.server.SetBehaviour(tiles.PathOf(planned[1]), "status=503");
    CliProcess failed(Args("srtm1", box, {"--quiet", "--report=report.json"}), sandbox.Root());
    EXPECT_EQ(failed.Wait(), 1) << failed.Err();
    EXPECT_EQ(failed.Out(), "");
    EXPECT_EQ(failed.Err(), "N39W106  transfer failed: HTTP 503 from the server\n");
    // The report holds every tile, the present one first (plan order).
    EXPECT_TRUE(testing_support::ReportIsValid(sandbox.Root() / "report.json"));
    const nlohmann::json report = testing_support::LoadReport(sandbox.Root() / "report.json");
    ASSERT_EQ(report["tiles"].size(), 2u) << report.dump(2);
    const nlohmann::json& present = report["tiles"][0];
    EXPECT_EQ(present["code"], "N38W106");
    EXPECT_EQ(present["url"], planned[0].url);
    EXPECT_EQ(present["outcome"], "present");
    EXPECT_EQ(present["results"], nlohmann::json::array({planned[0].resultPath}));
    const nlohmann::json& failure = report["tiles"][1];
    EXPECT_EQ(failure["code"], "N39W106");
    EXPECT_EQ(failure["url"], planned[1].url);
    EXPECT_EQ(failure["outcome"], "transfer-failed");
    EXPECT_EQ(failure["reason"], "HTTP 503 from the server");
    EXPECT_EQ(failure["httpStatus"], 503);
    EXPECT_EQ(failure["bytes"], 0);
    EXPECT_EQ(report["totals"]["tiles"], 2);
    EXPECT_EQ(report["totals"]["present"], 1);
    EXPECT_EQ(report["totals"]["transfer-failed"], 1);
    EXPECT_EQ(report["outputDirectory"], std::filesystem::canonical(Out()).string());
    EXPECT_EQ(report["types"], nlohmann::json::array({"srtm1"}));
    EXPECT_EQ(report["sources"][0]["url"], tiles.Source());
    EXPECT_TRUE(report["raster"].is_null());
}

// The raster of the box is made from the tiles on disk; an absent one becomes nodata.
TEST_F(CliFetchTest, MosaicMakesOneRasterOfTheBox) {
    const Box box{"40", "38", "-106", "-105"};
    const auto planned = tiles.Tiles(Srtm1, box);
    // A tile of a size GDAL reads as SRTM; the other one answers 404.
    std::filesystem::create_directories(tiles.WwwPath(planned[0]).parent_path());
    fixtures::MakeSrtmArchive(tiles.WwwPath(planned[0]), planned[0].code, 1201);

    CliProcess wrong(Args("srtm1", box, {"--quiet", "--mosaic=box.png"}), sandbox.Root());
    EXPECT_EQ(wrong.Wait(), 2);
    EXPECT_NE(wrong.Err().find("box.png"), std::string::npos) << wrong.Err();
    EXPECT_TRUE(tiles.server.Requests().empty());

    CliProcess cli(Args("srtm1", box, {"--mosaic=box.tif", "--report=report.json"}),
                   sandbox.Root());
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    EXPECT_TRUE(testing_support::ReportIsValid(sandbox.Root() / "report.json"));
    const nlohmann::json raster =
        testing_support::LoadReport(sandbox.Root() / "report.json")["raster"];
    EXPECT_EQ(raster["path"], (sandbox.Root() / "box.tif").string());
    EXPECT_EQ(raster["status"], "made");
    EXPECT_EQ(raster["crs"], "EPSG:4326+5773"); // SRTM's heights are above EGM96
    EXPECT_GT(raster["width"], 0);
    EXPECT_GT(raster["height"], 0);
    const std::vector<std::string> lines = StatusLines(cli.Out());
    ASSERT_EQ(lines.size(), 8u) << cli.Out();
    EXPECT_EQ(lines[6], "Raster of the box: " + (sandbox.Root() / "box.tif").string() +
                            " (1 tile not on disk left as nodata)");
    EXPECT_TRUE(std::filesystem::is_regular_file(sandbox.Root() / "box.tif"));
}

// An output folder with letters outside ASCII, and the report and the raster of the box deeper
// than Windows' old 260-letter limit: the transfers, the conversion, the report and the raster
// all find their files. (The output folder itself stays short: it becomes the working folder,
// which Wine cannot make longer than that limit.)
TEST_F(CliFetchTest, AFolderWithNonAsciiLettersAndALongPathWorksEndToEnd) {
    const Box box{"39", "38", "-106", "-105"};
    const auto planned = tiles.Tiles(Ned1, box);
    tiles.ServeAll(Ned1, planned);
    const std::filesystem::path folder = sandbox.Root() / platform::PathFromUtf8("Höhen Zoë");
    std::string deep = "Ångström";
    while (deep.size() < 280)
        deep += "/Kärnten Tiles " + std::to_string(deep.size());
    const std::filesystem::path results = folder / platform::PathFromUtf8(deep);
    ASSERT_GT(platform::Utf8FromPath(results).size(), 300u);
    std::filesystem::create_directories(results);
    const std::string out = platform::Utf8FromPath(folder);
    const std::string report = platform::Utf8FromPath(results / "r.json");

    std::vector<std::string> args = Args("ned1", box, {"--quiet", "--report=" + report});
    std::replace(args.begin(), args.end(), std::string("--output=out"), "--output=" + out);
    args.push_back("--mosaic=" +
                   platform::Utf8FromPath(results / platform::PathFromUtf8("Höhe.tif")));
    CliProcess cli(args, sandbox.Root());
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();

    for (const planning::PlannedTile& tile : planned)
        EXPECT_TRUE(std::filesystem::exists(folder / tile.resultPath)) << tile.resultPath;
    EXPECT_TRUE(std::filesystem::is_regular_file(results / platform::PathFromUtf8("Höhe.tif")));
    EXPECT_TRUE(testing_support::ReportIsValid(results / "r.json"));
    EXPECT_EQ(testing_support::LoadReport(results / "r.json")["outputDirectory"], out);
}

// The output directory is where every file of the fetch goes: a run started elsewhere leaves
// nothing where it started, and its tiles and the report's paths are as for a run started
// there.
TEST_F(CliFetchTest, EveryFileGoesUnderTheOutputDirectoryNoneWhereTheRunStarted) {
    const Box box{"40", "39", "-106", "-104"};
    const auto planned = tiles.Tiles(Ned1, box);
    ASSERT_EQ(planned.size(), 2u);
    tiles.ServeAll(Ned1, planned);
    const std::filesystem::path work = sandbox.MakeDirectory("work");
    const std::filesystem::path report = sandbox.Root() / "report.json";
    std::vector<std::string> args = Args("ned1", box, {"--report=" + report.string()});
    std::replace(args.begin(), args.end(), std::string("--output=out"),
                 "--output=" + Out().string());
    std::replace(args.begin(), args.end(), std::string("--ca-file=server/ca.pem"),
                 "--ca-file=" + (sandbox.Root() / "server/ca.pem").string());

    CliProcess cli(args, work);
    ASSERT_EQ(cli.Wait(), 0) << cli.Err() << cli.Out();
    for (const planning::PlannedTile& tile : planned)
        EXPECT_TRUE(std::filesystem::is_directory(Out() / tile.resultPath)) << tile.resultPath;
    EXPECT_TRUE(LeftoverDownloads(Out()).empty());
    std::vector<std::string> leftInWork;
    // The runner's own captures of the two streams are there; nothing else may be.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
        if (entry.path().filename() != "cli.out" && entry.path().filename() != "cli.err")
            leftInWork.push_back(entry.path().lexically_relative(work).string());
    EXPECT_EQ(leftInWork, std::vector<std::string>{});
    const nlohmann::json written = testing_support::LoadReport(report);
    EXPECT_EQ(written["outputDirectory"], Out().string());
    for (const auto& tile : written["tiles"])
        for (const auto& path : tile["results"]) {
            EXPECT_TRUE(std::filesystem::path(path.get<std::string>()).is_relative()) << path;
            EXPECT_TRUE(std::filesystem::is_regular_file(Out() / path.get<std::string>())) << path;
        }
}

// Two products in one run: one plan, one summary, every tile of both on disk.
TEST_F(CliFetchTest, SeveralProductsAreFetchedInOneRun) {
    const Box box{"40", "39", "-106", "-104"};
    const auto srtm = tiles.Tiles(Srtm1, box);
    const auto ned = tiles.Tiles(Ned1, box);
    tiles.ServeAll(Srtm1, srtm);
    tiles.ServeAll(Ned1, ned);
    const std::vector<std::string> args =
        ArgsForSeveral("srtm1,ned1", box, {"--report=report.json"});

    CliProcess cli(args, sandbox.Root());
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();

    for (const auto* planned : {&srtm, &ned})
        for (const planning::PlannedTile& tile : *planned)
            EXPECT_TRUE(std::filesystem::exists(Out() / tile.resultPath)) << tile.resultPath;
    const std::vector<std::string> lines = StatusLines(cli.Out());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "4 tiles planned: 0 present, 4 to fetch");
    EXPECT_EQ(lines.back(), "4 tiles: 4 processed");
    EXPECT_TRUE(testing_support::ReportIsValid(sandbox.Root() / "report.json"));
    const nlohmann::json report = testing_support::LoadReport(sandbox.Root() / "report.json");
    EXPECT_EQ(report["types"], nlohmann::json::array({"srtm1", "ned1"}));
    ASSERT_EQ(report["sources"].size(), 2u);
    EXPECT_EQ(report["sources"][1]["type"], "ned1");

    CliProcess twice(Args("srtm1,ned1,srtm1", box), sandbox.Root());
    EXPECT_EQ(twice.Wait(), 2);
    CliProcess withSource(Args("srtm1,ned1", box), sandbox.Root());
    EXPECT_EQ(withSource.Wait(), 2);
    EXPECT_NE(withSource.Err().find("single --type"), std::string::npos) << withSource.Err();
}

// NED 1" and 1/3" tiles share their codes: the report tells them apart by product, and lists
// every file a GIS user may open, the exact grid (.vrt) and the projection (.prj) included.
TEST_F(CliFetchTest, TheReportTellsNedResolutionsApartAndListsEveryResultFile) {
    const Box box{"40", "39", "-106", "-105"};
    const auto ned1 = tiles.Tiles(Ned1, box);
    const auto ned13 = tiles.Tiles(Ned13, box);
    tiles.ServeAll(Ned1, ned1);
    tiles.ServeAll(Ned13, ned13);
    const std::vector<std::string> args =
        ArgsForSeveral("ned1,ned13", box, {"--quiet", "--report=out/report.json"});

    CliProcess cli(args, sandbox.Root());
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();

    // The report may go into the output directory the run makes.
    EXPECT_TRUE(testing_support::ReportIsValid(Out() / "report.json"));
    const nlohmann::json report = testing_support::LoadReport(Out() / "report.json");
    nlohmann::json firstResults;
    for (const auto& [product, planned] : {std::pair{"ned1", &ned1}, std::pair{"ned13", &ned13}}) {
        ASSERT_EQ(planned->size(), 1u);
        const planning::PlannedTile& tile = planned->front();
        const nlohmann::json entry = testing_support::ReportTile(report, tile.code, product);
        ASSERT_FALSE(entry.is_null()) << product << report.dump(2);
        EXPECT_EQ(entry["url"], tile.url);
        const std::string base =
            tile.resultPath + "/" + std::filesystem::path(tile.resultPath).filename().string();
        const nlohmann::json& results = entry["results"];
        for (const char* extension : {".flt", ".hdr", ".vrt", ".prj"})
            EXPECT_NE(std::find(results.begin(), results.end(), base + extension), results.end())
                << extension << results;
        for (const nlohmann::json& file : results)
            EXPECT_TRUE(std::filesystem::is_regular_file(Out() / file.get<std::string>())) << file;
        firstResults[product] = results;
    }

    // Fetched again, the tiles are present: the report still names their files.
    CliProcess again(args, sandbox.Root());
    ASSERT_EQ(again.Wait(), 0) << again.Err();
    const nlohmann::json second = testing_support::LoadReport(Out() / "report.json");
    const planning::PlannedTile& tile = ned13.front();
    const nlohmann::json entry = testing_support::ReportTile(second, tile.code, "ned13");
    EXPECT_EQ(entry["outcome"], "present");
    EXPECT_EQ(entry["results"], firstResults["ned13"]);
}

// A report that cannot be written is a usage error found before anything is fetched, and a
// device (as /dev/stdout, a link to one) is never replaced: "-" is standard output.
TEST_F(CliFetchTest, AReportThatCannotBeWrittenStopsTheRunBeforeItFetches) {
    const Box box{"39", "38", "-106", "-105"};
    tiles.ServeAll(Srtm1, tiles.Tiles(Srtm1, box));
    std::filesystem::create_directories(sandbox.Root() / "a-folder");
#ifdef _WIN32
    const char* const refused[] = {"no-such-folder/report.json", "a-folder"};
#else
    const char* const refused[] = {"no-such-folder/report.json", "a-folder", "/dev/stdout"};
#endif
    for (const char* report : refused) {
        CliProcess cli(Args("srtm1", box, {std::string("--report=") + report}), sandbox.Root());
        EXPECT_EQ(cli.Wait(), 2) << report;
        EXPECT_NE(cli.Err().find(std::filesystem::path(report).make_preferred().string()),
                  std::string::npos)
            << cli.Err();
        EXPECT_TRUE(tiles.server.Requests().empty()) << report;
    }
#ifndef _WIN32
    EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
#endif
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.Root() / "a-folder"));
}

TEST_F(CliFetchTest, AReportToStandardOutputIsTheOnlyThingThere) {
    const Box box{"39", "38", "-106", "-105"};
    tiles.ServeAll(Srtm1, tiles.Tiles(Srtm1, box));

    CliProcess cli(Args("srtm1", box, {"--report=-"}), sandbox.Root());
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();

    const nlohmann::json report = nlohmann::json::parse(cli.Out());
    EXPECT_EQ(report["totals"]["processed"], 1);
    EXPECT_NE(cli.Err().find("Download complete."), std::string::npos) << cli.Err();
    fixtures::WriteFileBytes(sandbox.Root() / "stdout.json", cli.Out());
    EXPECT_TRUE(testing_support::ReportIsValid(sandbox.Root() / "stdout.json"));
}

TEST_F(CliFetchTest, ATileThatFailedForAMomentIsRetriedAndSaidSo) {
    const Box box{"39", "38", "-106", "-105"};
    const auto planned = tiles.Tiles(Srtm1, box);
    tiles.ServeAll(Srtm1, planned);
    tiles.server.SetBehaviour(tiles.PathOf(planned[0]), "status=503&times=1");

    CliProcess fetch(Args("srtm1", box, {"--report=report.json"}), sandbox.Root());

    EXPECT_EQ(fetch.Wait(), 0) << fetch.Err();
    EXPECT_EQ(fetch.Err(), "retrying N38W106 in 1 s (HTTP 503)\n");
    EXPECT_TRUE(std::filesystem::exists(Out() / planned[0].resultPath));
    const nlohmann::json report = testing_support::LoadReport(sandbox.Root() / "report.json");
    EXPECT_EQ(testing_support::ReportTile(report, "N38W106")["attempts"], 2);
}

// The output directory is a file system of its own of 20 MiB (21.0 MB): a NED 1/3" tile (300 MB
// download, 468 MB result) cannot fit, and the fetch says so before any transfer.
TEST_F(CliFetchTest, AnOutputDirectoryTooSmallForThePlanStopsBeforeAnyTransfer) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows: no file system of its own can be made for a test";
#else
    if (::geteuid() != 0 || ::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace here to make a small file system in";
#endif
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
    EXPECT_EQ(cli.Out(), "");
    EXPECT_NE(cli.Err().find(planned[0].code + "  processing failed: covers W -105.0000 S 39.0000 "
                                               "E -104.0000 N 40.0000, not the tile's W -106.0000"),
              std::string::npos)
        << cli.Err();
    EXPECT_NE(cli.Err().find(planned[1].code + "  processing failed: not georeferenced"),
              std::string::npos)
        << cli.Err();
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

    EXPECT_EQ(cli.Out(), "");
    EXPECT_EQ(cli.Err(), "n40w106  transfer failed: the server's certificate is not trusted\n");
    EXPECT_TRUE(tiles.server.Requests().empty());
    EXPECT_TRUE(LeftoverDownloads(Out()).empty());
}

// What the set-up holds that no tile could get past is refused before the first request, with
// exit status 2 and the setting named: a proxy stored with its password (never shown), GDAL's
// GTiff driver switched off for tiles that are GeoTIFFs.
TEST_F(CliFetchTest, AnUnusableSetUpIsRefusedBeforeAnythingIsFetched) {
    const Box box{"40", "39", "-106", "-105"};
    tiles.ServeAll(Ned1, tiles.Tiles(Ned1, box));
    tiles.ServeAll(Srtm1, tiles.Tiles(Srtm1, box));
    ASSERT_TRUE(
        settings::WriteSetting(settings::kKey, settings::kProxyIpName, "kestrel:secret@127.0.0.1"));
    ASSERT_TRUE(settings::WriteSetting(settings::kKey, settings::kProxyPortName, "3128"));
    ASSERT_TRUE(settings::WriteSetting(settings::kKey, settings::kUseProxyName, "true"));
    CliProcess proxied(Args("ned1", box), sandbox.Root());
    EXPECT_EQ(proxied.Wait(), 2) << proxied.Err();
    EXPECT_NE(proxied.Err().find("The proxy address \"kestrel:***@127.0.0.1\" names a user and "
                                 "password"),
              std::string::npos)
        << proxied.Err();
    EXPECT_EQ((proxied.Out() + proxied.Err()).find("secret"), std::string::npos);
    EXPECT_TRUE(tiles.server.Requests().empty());
    ASSERT_TRUE(settings::WriteSetting(settings::kKey, settings::kUseProxyName, "false"));

    testing_support::SetEnvironment("GDAL_SKIP", "JPEG,GTiff");
    CliProcess skipped(Args("ned1", box), sandbox.Root());
    EXPECT_EQ(skipped.Wait(), 2) << skipped.Err();
    EXPECT_NE(skipped.Err().find("GDAL_SKIP (\"JPEG,GTiff\") switches off GDAL's GTiff driver"),
              std::string::npos)
        << skipped.Err();
    EXPECT_TRUE(tiles.server.Requests().empty());
    // SRTM's archives need no GeoTIFF driver.
    CliProcess srtm(Args("srtm1", box), sandbox.Root());
    EXPECT_EQ(srtm.Wait(), 0) << srtm.Err();
    testing_support::UnsetEnvironment("GDAL_SKIP");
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

TEST_F(CliFetchTest, CtrlCCancelsKeepsWhatArrivedAndExitsWith130) {
    if (testing_support::UnderWine())
        GTEST_SKIP() << "Wine: no console control event reaches a program without a console";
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
    // Their first 100 bytes follow the headers at once; a moment lets them arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cli.Interrupt();
    EXPECT_EQ(cli.Wait(), 130) << cli.Err();

    const std::vector<std::string> lines = StatusLines(cli.Out());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Downloaded 1 maps before operation was canceled.",
                                        "Processed 1 map before operation was canceled.",
                                        "4 tiles: 1 processed, 3 canceled"}));
    for (std::size_t i = 1; i < planned.size(); ++i)
        EXPECT_NE(cli.Err().find(planned[i].code + "  canceled\n"), std::string::npos) << cli.Err();
    EXPECT_TRUE(std::filesystem::exists(Out() / planned[0].resultPath));
    // What arrived of each cancelled tile stays, as after a crash, and the next fetch resumes
    // it.
    std::vector<std::string> kept;
    for (std::size_t i = 1; i < planned.size(); ++i)
        for (const char* suffix : {".part", ".part.validator"})
            kept.push_back(planned[i].fileName + suffix);
    std::vector<std::string> left = LeftoverDownloads(Out());
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);

    tiles.server.SetBehaviour("*", "");
    for (std::size_t i = 1; i < planned.size(); ++i)
        tiles.server.SetBehaviour(tiles.PathOf(planned[i]), "");
    CliProcess again(Args("ned1", box), sandbox.Root());
    ASSERT_EQ(again.Wait(), 0) << again.Err() << again.Out();
    for (std::size_t i = 1; i < planned.size(); ++i) {
        // The rest of the 100 bytes kept, from half of them: the proof that it continues them.
        EXPECT_EQ(tiles.server.RequestsFor(tiles.PathOf(planned[i])).back().range, "bytes=50-");
        EXPECT_TRUE(std::filesystem::exists(Out() / planned[i].resultPath));
    }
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

// A transfer that lasts a few seconds shows its rate and the time left, as the window does.
TEST_F(CliFetchTest, TheLiveLineShowsTheTimeLeft) {
    const Box box{"40", "39", "-106", "-105"};
    const auto planned = tiles.Tiles(Ned1, box);
    // Three megabytes at one a second; what they hold does not matter here.
    std::filesystem::create_directories(tiles.WwwPath(planned[0]).parent_path());
    fixtures::WriteFileBytes(tiles.WwwPath(planned[0]), std::string(3 << 20, 'x'));
    tiles.server.SetBehaviour(tiles.PathOf(planned[0]), "rate=1048576");

    CliProcess cli(Args("ned1", box), sandbox.Root(), true);
    if (!cli.Started())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    cli.Wait();
    EXPECT_NE(cli.Out().find(" s left"), std::string::npos) << cli.Out();
}

// The environment's proxy is one nothing listens on: --no-proxy fetches all the same; every
// request names the program and its version; -v logs the requests, statuses and the proxy.
TEST_F(CliFetchTest, NoProxyIgnoresTheEnvironmentsProxyAndVerboseLogsEveryRequest) {
    const Box box{"39", "38", "-106", "-105"};
    const auto planned = tiles.Tiles(Srtm1, box);
    tiles.ServeAll(Srtm1, planned);
    testing_support::SetEnvironment("https_proxy", "http://kestrel:secret@127.0.0.1:1");

    // One run at a time: each writes its output to the same files. The failure and the log
    // name the proxy, its password never.
    CliProcess refused(Args("srtm1", box, {"--quiet", "-v"}), sandbox.Root());
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(refused.Err().find("could not connect to the proxy http://kestrel:***@127.0.0.1:1"),
              std::string::npos)
        << refused.Err();
    EXPECT_NE(refused.Err().find(" through the proxy http://kestrel:***@127.0.0.1:1\n"),
              std::string::npos)
        << refused.Err();
    EXPECT_EQ((refused.Out() + refused.Err()).find("secret"), std::string::npos);
    CliProcess cli(Args("srtm1", box, {"--no-proxy", "--verbose", "--quiet"}), sandbox.Root());
    const int status = cli.Wait();
    testing_support::UnsetEnvironment("https_proxy");

    ASSERT_EQ(status, 0) << cli.Err();
    const auto requests = tiles.server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].userAgent, "Kestrune/1.0.1.7");
    EXPECT_NE(cli.Err().find("* " + planned[0].url + " (no proxy)\n"), std::string::npos)
        << cli.Err();
    EXPECT_NE(cli.Err().find("> GET " + planned[0].url + "\n"), std::string::npos) << cli.Err();
    EXPECT_NE(cli.Err().find("< HTTP/1.1 200 OK\n"), std::string::npos) << cli.Err();
}

// Container images often export GDAL_DISABLE_READDIR_ON_OPEN=EMPTY_DIR: the tiles and the
// raster of the box come out as they do without it, byte for byte.
TEST_F(CliFetchTest, TheUsersGdalEnvironmentChangesNoResult) {
    const Box box{"40", "39", "-106", "-104"};
    tiles.ServeAll(Ned1, tiles.Tiles(Ned1, box));
    const auto fetchInto = [&](const std::string& folder) {
        std::vector<std::string> args =
            Args("ned1", box, {"--quiet", "--mosaic=" + folder + ".tif"});
        std::replace(args.begin(), args.end(), std::string("--output=out"), "--output=" + folder);
        CliProcess cli(args, sandbox.Root());
        EXPECT_EQ(cli.Wait(), 0) << folder << ": " << cli.Out() << cli.Err();
    };
    fetchInto("clean");
    testing_support::SetEnvironment("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    fetchInto("user");
    testing_support::UnsetEnvironment("GDAL_DISABLE_READDIR_ON_OPEN");

    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(sandbox.Root() / "clean"))
        if (entry.is_regular_file())
            files.push_back(entry.path().lexically_relative(sandbox.Root() / "clean"));
    EXPECT_GE(files.size(), 8u); // two tiles of four files each
    for (const std::filesystem::path& file : files)
        EXPECT_EQ(fixtures::ReadFileBytes(sandbox.Root() / "user" / file),
                  fixtures::ReadFileBytes(sandbox.Root() / "clean" / file))
            << file;
    ASSERT_TRUE(std::filesystem::is_regular_file(sandbox.Root() / "clean.tif"));
    EXPECT_EQ(fixtures::ReadFileBytes(sandbox.Root() / "user.tif"),
              fixtures::ReadFileBytes(sandbox.Root() / "clean.tif"));
}

} // namespace
