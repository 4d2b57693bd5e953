// kestrune-fetch --mosaic when the raster of the box meets a crash or a small disk: what the
// next run leaves, what the final line and the report say.

#include "tests/integration/CliRunner.h"
#include "tests/integration/FetchScenario.h"

#include "settings/SettingsStore.h"
#include "tests/mosaic/MosaicTesting.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

using namespace integration;
namespace fs = std::filesystem;

namespace {

// The report's "raster" object.
nlohmann::json RasterOfReport(const fs::path& report) {
    return nlohmann::json::parse(fixtures::ReadFileBytes(report))["raster"];
}

class CliMosaicTest : public ::testing::Test {
protected:
    CliMosaicTest() : tiles(sandbox) {}

    std::vector<std::string> Args(const Box& box, std::vector<std::string> more = {}) const {
        std::vector<std::string> args{std::string("--north=") + box.north,
                                      std::string("--south=") + box.south,
                                      std::string("--west=") + box.west,
                                      std::string("--east=") + box.east,
                                      "--type=srtm1",
                                      "--output=out",
                                      "--source=" + tiles.Source(),
                                      "--ca-file=server/ca.pem",
                                      "--report=report.json"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    fs::path Out() const { return sandbox.Root() / "out"; }

    // The line of the raster of the box among the lines on standard output.
    static std::string RasterLine(const std::string& out) {
        for (const std::string& line : StatusLines(out))
            if (line.rfind("Raster of the box", 0) == 0)
                return line;
        return "none in:\n" + out;
    }

    // An SRTM tile already on disk, of `side` cells a row: smooth, or noise that no
    // compression shrinks.
    void PutTile(const std::string& code, int side, bool noise) {
        fs::create_directories(Out() / "SRTM");
        std::string bytes = fixtures::SmoothTerrainHgt(side);
        std::uint32_t state = 12345;
        if (noise)
            for (char& byte : bytes) {
                state = state * 1664525u + 1013904223u;
                byte = static_cast<char>(state >> 24);
            }
        fixtures::WriteFileBytes(Out() / "SRTM" / (code + ".hgt"), bytes);
    }

    // Names under `folder` that are one of Kestrune's temporaries. The fetches' presence mark
    // is left out: it comes and goes with the fetch before the raster, so seeing it says
    // nothing of the raster's own files.
    static std::vector<std::string> Temporaries(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".kestrune-") != std::string::npos && name != ".kestrune-fetches.lock")
                found.push_back(entry.path().string());
        }
        return found;
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
};

// A kill -9 while the raster is written leaves its hidden folder; the next fetch into that
// directory removes it, and the raster made after it is whole.
TEST_F(CliMosaicTest, WhatAKilledRasterLeftGoesWithTheNextRun) {
    const Box box{"40", "38", "-106", "-104"};
    for (const char* code : {"N38W106", "N38W105", "N39W106", "N39W105"})
        PutTile(code, 3601, false);

    CliProcess killed(Args(box, {"--mosaic=out/box.tif"}), sandbox.Root());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Temporaries(Out()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    killed.Kill();
    EXPECT_EQ(killed.Wait(), 128 + 9); // SIGKILL, or what stands for it on Windows
    ASSERT_FALSE(Temporaries(Out()).empty()) << "the raster was done before it could be killed";

    CliProcess next(Args(box), sandbox.Root());
    EXPECT_EQ(next.Wait(), 0) << next.Err();
    EXPECT_EQ(Temporaries(Out()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Out() / "box.tif"));

    CliProcess again(Args(box, {"--mosaic=out/box.tif"}), sandbox.Root());
    EXPECT_EQ(again.Wait(), 0) << again.Err();
    EXPECT_EQ(RasterLine(again.Out()), "Raster of the box: " + (Out() / "box.tif").string());
    const nlohmann::json raster = RasterOfReport(sandbox.Root() / "report.json");
    EXPECT_EQ(raster["path"], (Out() / "box.tif").string());
    EXPECT_EQ(raster["status"], "made");
    EXPECT_EQ(raster["reason"], "");
    EXPECT_EQ(raster["crs"], "EPSG:4326+5773");
    EXPECT_EQ(raster["nodata"], -32768);
    EXPECT_EQ(Temporaries(Out()), std::vector<std::string>{});
}

// The raster goes to a file system of its own, too small for it: refused before a cell is
// written when even the estimate does not fit, told as "disk full" when noise outgrows it.
TEST_F(CliMosaicTest, ASmallDiskIsNamedAsTheCause) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows: no file system of its own can be made for a test";
#else
    if (::geteuid() != 0 || ::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace here to make a small file system in";
#endif
    const Box box{"39", "38", "-105", "-104"};
    PutTile("N38W105", 1201, true); // 2.9 MB of cells, about 1.9 MB estimated
    fs::create_directory(sandbox.Root() / "small");
    const fs::path raster = sandbox.Root() / "small" / "box.tif";
    struct Row {
        const char* size;
        std::string line; // the final line's start
    };
    const Row rows[] = {
        {"1m", "No raster of the box: The folder " + raster.parent_path().string() +
                   " has 1.0 MB free, but the raster of the box needs about 1.9 MB."},
        {"2400k", "No raster of the box: The raster of the box cannot be written to " +
                      raster.string() + ": disk full."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const std::vector<std::string> inSmallDisk{
            "/usr/bin/unshare", "-m", "/bin/sh", "-c",
            std::string("mount -t tmpfs -o size=") + row.size +
                " tmpfs small && \"$0\" \"$@\"; status=$?; ls -A small >small.left; exit $status"};
        // A raster that could not be made is a diagnostic: --quiet keeps it, alone.
        CliProcess cli(Args(box, {"--mosaic=small/box.tif", "--quiet"}), sandbox.Root(), false,
                       inSmallDisk);
        EXPECT_EQ(cli.Wait(), 1) << cli.Err();
        EXPECT_EQ(cli.Out(), "");
        EXPECT_EQ(cli.Err(), row.line + "\n");
        const nlohmann::json raster = RasterOfReport(sandbox.Root() / "report.json");
        EXPECT_EQ(raster["status"], "failed");
        // The report's reason is the final line's, without its opening words.
        const std::string reason = raster["reason"];
        EXPECT_EQ(reason.find(row.line.substr(std::string("No raster of the box: ").size())), 0u)
            << reason;
        // Nothing of it stayed on the small disk.
        EXPECT_EQ(fixtures::ReadFileBytes(sandbox.Root() / "small.left"), "");
    }
}

// Copernicus tiles across 50 N already on disk: the method asked for is the one used, and the
// final line and the report say so.
TEST_F(CliMosaicTest, TheResamplingAskedForIsUsedAndSaid) {
    const Box box{"50.5", "49.5", "6", "7"};
    for (const auto& [lat, perDegree] : {std::pair{49, 120}, std::pair{50, 80}}) {
        mosaic_testing::TileLayout layout;
        layout.cellX = 1.0 / perDegree, layout.cellY = 1.0 / 120;
        layout.west = 6 - layout.cellX / 2, layout.north = lat + 1 + layout.cellY / 2;
        layout.width = perDegree, layout.height = 120;
        layout.crs = "EPSG:4326";
        char name[80];
        std::snprintf(name, sizeof name, "COP90/Copernicus_DSM_COG_30_N%02d_00_E006_00_DEM.tif",
                      lat);
        mosaic_testing::WriteTile(Out() / name, layout);
    }
    std::vector<std::string> args = Args(box, {"--mosaic=out/box.tif", "--resampling=nearest"});
    std::replace(args.begin(), args.end(), std::string("--type=srtm1"),
                 std::string("--type=cop90"));

    CliProcess cli(args, sandbox.Root());
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    const std::string note = "the tile north of 50 N resampled from 1/80 to 1/120 degree, nearest";
    EXPECT_EQ(RasterLine(cli.Out()),
              "Raster of the box: " + (Out() / "box.tif").string() + " (" + note + ")");
    const nlohmann::json raster = RasterOfReport(sandbox.Root() / "report.json");
    EXPECT_EQ(raster["crs"], "EPSG:4326+3855");
    EXPECT_EQ(raster["nodata"], -32767);
    EXPECT_EQ(raster["notOnDisk"], nlohmann::json::array());
    EXPECT_EQ(raster["badTiles"], nlohmann::json::array());
    EXPECT_EQ(raster["notes"], nlohmann::json::array({note}));
}

} // namespace

namespace {

// Settings that cannot be used stop the run before a single request: a geoid grid PROJ does
// not find is named with where it goes (skipped where it is installed), a CRS PROJ does not
// understand is named.
TEST_F(CliMosaicTest, UnusableRasterSettingsAreRefusedBeforeAnyRequest) {
    const Box box{"39", "38", "-105", "-104"};
    struct Row {
        std::vector<std::string> more;
        const char* type;
        const char* expected;
    } rows[] = {
        {{"--mosaic=out/box.tif", "--heights=ellipsoidal"}, "--type=cop30", "us_nga_egm08_25.tif"},
        {{"--mosaic=out/box.tif", "--t-srs=EPSG:999999"}, "--type=srtm1", "EPSG:999999"},
        {{"--mosaic=out/box.tif", "--like=nowhere.tif"}, "--type=srtm1", "nowhere.tif"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        std::vector<std::string> args = Args(box, row.more);
        std::replace(args.begin(), args.end(), std::string("--type=srtm1"), std::string(row.type));
        CliProcess cli(args, sandbox.Root());
        const int status = cli.Wait();
        if (status == 0 && std::string(row.type) == "--type=cop30")
            continue; // EGM2008's grid is installed here
        EXPECT_EQ(status, 2) << cli.Err();
        EXPECT_NE(cli.Err().find(row.expected), std::string::npos) << cli.Err();
        EXPECT_TRUE(tiles.server.Requests().empty());
        EXPECT_FALSE(fs::exists(Out() / "box.tif"));
    }
}

// The raster on another grid says so in the report: its CRS with the heights' datum, its size.
TEST_F(CliMosaicTest, TheOutputGridIsInTheReport) {
    PutTile("N38W105", 1201, false);
    CliProcess cli(Args({"39", "38", "-105", "-104"},
                        {"--mosaic=out/box.tif", "--t-srs=EPSG:32613", "--tr=250"}),
                   sandbox.Root());
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    const nlohmann::json raster = RasterOfReport(sandbox.Root() / "report.json");
    ASSERT_EQ(raster["status"], "made") << raster.dump() << cli.Out();
    EXPECT_EQ(raster["crs"], "EPSG:32613+5773");
    const mosaic_testing::Raster made = mosaic_testing::ReadRaster(Out() / "box.tif");
    EXPECT_EQ(raster["width"], made.width);
    EXPECT_EQ(raster["height"], made.height);
    EXPECT_EQ(made.transform[1], 250);
    EXPECT_EQ(raster["filledCells"], 0);
    EXPECT_EQ(raster["filledMask"], nullptr);
    EXPECT_EQ(raster["geoidRemoved"], nullptr);
}

} // namespace

namespace {

// --bbox with W > E crosses 180: the tiles on both sides are planned under their own names, and
// the raster of the box is one grid past 180 whose cells are the tiles' own at known points.
const char* const kCodesAcross180[] = {"S17E178", "S17E179", "S17W180", "S17W179"};

// The tiles of 17 S from 178 E to 178 W on disk, each its own heights.
void PutTilesAcross180(const fs::path& out) {
    const std::string terrain = fixtures::SmoothTerrainHgt(1201);
    fs::create_directories(out / "SRTM");
    for (int i = 0; i < 4; ++i) {
        std::string bytes = terrain;
        for (std::size_t cell = 0; cell < bytes.size(); cell += 2)
            bytes[cell + 1] = static_cast<char>(bytes[cell + 1] + 17 * i);
        fixtures::WriteFileBytes(out / "SRTM" / (std::string(kCodesAcross180[i]) + ".hgt"), bytes);
    }
}

TEST_F(CliMosaicTest, ABoxAcross180IsOneRasterOfTheTilesOnBothSides) {
    const auto& codes = kCodesAcross180;
    PutTilesAcross180(Out());
    std::vector<std::string> args = Args({"0", "0", "0", "0"}, {"--mosaic=out/box.tif"});
    args.erase(args.begin(), args.begin() + 4);
    args.push_back("--bbox=178,-17,-178,-16");
    CliProcess cli(args, sandbox.Root());
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();
    EXPECT_TRUE(tiles.server.Requests().empty());

    const nlohmann::json report =
        nlohmann::json::parse(fixtures::ReadFileBytes(sandbox.Root() / "report.json"));
    EXPECT_EQ(report["box"]["west"], 178);
    EXPECT_EQ(report["box"]["east"], -178);
    std::vector<std::string> planned;
    for (const auto& tile : report["tiles"])
        planned.push_back(tile["code"]);
    EXPECT_EQ(planned, std::vector<std::string>(std::begin(codes), std::end(codes)));

    const mosaic_testing::Raster raster = mosaic_testing::ReadRaster(Out() / "box.tif");
    const double cell = 1.0 / 1200;
    EXPECT_NEAR(raster.transform[0], 178 - cell / 2, 1e-9);
    EXPECT_NEAR(raster.transform[0] + raster.width * raster.transform[1], 182 + cell / 2, 1e-9);
    EXPECT_EQ(raster.height, 1201);
    // Points in every tile: the raster's cell at the longitude past 180, the tile's at its own.
    for (int i = 0; i < 4; ++i) {
        const mosaic_testing::Raster tile =
            mosaic_testing::ReadRaster(Out() / "SRTM" / (std::string(codes[i]) + ".hgt"));
        for (const auto& [column, row] : {std::pair{300, 200}, std::pair{900, 1000}}) {
            SCOPED_TRACE(std::string(codes[i]) + " " + std::to_string(column));
            // The tiles share their edge column; the later one in the plan wins there.
            const int at = i * 1200 + column;
            EXPECT_EQ(raster.cells[static_cast<std::size_t>(row) * raster.width + at],
                      tile.cells[static_cast<std::size_t>(row) * tile.width + column]);
        }
    }
}

// A polygon split at 180, as GeoJSON asks, is one area: the tiles under it on both sides, one
// raster past 180 cut to it.
TEST_F(CliMosaicTest, APolygonAcross180IsOneArea) {
    PutTilesAcross180(Out());
    fixtures::WriteFileBytes(
        sandbox.Root() / "split.geojson",
        R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
        R"("geometry":{"type":"MultiPolygon","coordinates":[[[[179.5,-16.8],[180,-16.8],)"
        R"([180,-16.2],[179.5,-16.2],[179.5,-16.8]]],[[[-180,-16.8],[-179.5,-16.8],)"
        R"([-179.5,-16.2],[-180,-16.2],[-180,-16.8]]]]}}]})");
    std::vector<std::string> args = Args({"0", "0", "0", "0"}, {"--mosaic=out/area.tif"});
    args.erase(args.begin(), args.begin() + 4);
    args.push_back("--area=split.geojson");
    CliProcess cli(args, sandbox.Root());
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();
    const nlohmann::json report =
        nlohmann::json::parse(fixtures::ReadFileBytes(sandbox.Root() / "report.json"));
    std::vector<std::string> planned;
    for (const auto& tile : report["tiles"])
        planned.push_back(tile["code"]);
    EXPECT_EQ(planned, (std::vector<std::string>{"S17E179", "S17W180"}));
    const mosaic_testing::Raster raster = mosaic_testing::ReadRaster(Out() / "area.tif");
    const double cell = 1.0 / 1200;
    EXPECT_NEAR(raster.transform[0], 179.5 - cell / 2, 1e-9);
    EXPECT_NEAR(raster.transform[0] + raster.width * raster.transform[1], 180.5 + cell / 2, 1e-9);
    // The middle row: the cells either side of 180 are the two tiles' own, the edge ones nodata.
    const mosaic_testing::Raster west = mosaic_testing::ReadRaster(Out() / "SRTM" / "S17E179.hgt");
    const mosaic_testing::Raster east = mosaic_testing::ReadRaster(Out() / "SRTM" / "S17W180.hgt");
    const int row = raster.height / 2,
              tileRow = static_cast<int>(std::lround(
                  (-16 - (raster.transform[3] + (row + 0.5) * raster.transform[5])) / cell));
    const auto at = [&](const mosaic_testing::Raster& r, int column, int line) {
        return r.cells[static_cast<std::size_t>(line) * r.width + column];
    };
    EXPECT_EQ(at(raster, 1, row), at(west, 601, tileRow));
    EXPECT_EQ(at(raster, 600 + 10, row), at(east, 10, tileRow));
    EXPECT_EQ(at(raster, 0, row), raster.nodata);
}

// The four edges keep their check and its words: east must be larger than west there.
TEST_F(CliMosaicTest, TheFourEdgesStillRefuseWestPastEast) {
    CliProcess cli(Args({"1", "0", "5", "4"}), sandbox.Root());
    EXPECT_EQ(cli.Wait(), 2);
    EXPECT_NE(cli.Err().find("The longitude east value must be larger than the west value."),
              std::string::npos)
        << cli.Err();
    EXPECT_TRUE(tiles.server.Requests().empty());
}

} // namespace

namespace {

// The window's own raster of the box, checked and named in the settings, is the window's: a
// run of kestrune-fetch makes only the raster its --mosaic names, or none.
TEST_F(CliMosaicTest, TheWindowsStoredRasterIsNotMadeByTheCommandLine) {
    const Box box{"39", "38", "-105", "-104"};
    PutTile("N38W105", 1201, false);
    ASSERT_TRUE(settings::WriteSetting(settings::kKey, "Raster of the box", "true"));
    ASSERT_TRUE(settings::WriteSetting(settings::kKey, "Raster file", "window.tif"));
    const auto rasters = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Out()))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    CliProcess none(Args(box), sandbox.Root());
    EXPECT_EQ(none.Wait(), 0) << none.Err();
    EXPECT_EQ(rasters(), std::vector<std::string>{});
    EXPECT_TRUE(RasterOfReport(sandbox.Root() / "report.json").is_null());

    CliProcess named(Args(box, {"--mosaic=out/box.tif"}), sandbox.Root());
    EXPECT_EQ(named.Wait(), 0) << named.Err();
    EXPECT_EQ(rasters(), std::vector<std::string>{"box.tif"});
}

// --mosaic, --report and --area name files as a shell does: relative to the directory the run
// started in, never to --output.
TEST_F(CliMosaicTest, RelativeFilesAreInTheDirectoryTheRunStartedIn) {
    PutTile("N38W105", 1201, false);
    fixtures::WriteFileBytes(
        sandbox.Root() / "area.geojson",
        R"({"type":"Polygon","coordinates":[[[-105,38],[-104,38],[-104,39],[-105,39],[-105,38]]]})");
    std::vector<std::string> args = Args({"0", "0", "0", "0"}, {"--mosaic=box.tif"});
    args.erase(args.begin(), args.begin() + 4);
    args.push_back("--area=area.geojson");
    CliProcess cli(args, sandbox.Root());
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    EXPECT_EQ(RasterLine(cli.Out()), "Raster of the box: " + (sandbox.Root() / "box.tif").string());
    EXPECT_TRUE(fs::is_regular_file(sandbox.Root() / "box.tif"));
    EXPECT_FALSE(fs::exists(Out() / "box.tif"));
    EXPECT_EQ(RasterOfReport(sandbox.Root() / "report.json")["path"],
              (sandbox.Root() / "box.tif").string());
    EXPECT_FALSE(fs::exists(Out() / "report.json"));
}

} // namespace
