// The raster on the user's grid, in the heights they need, with its voids filled: each against
// what GDAL's own commands make of the raster of the box on the product's grid.

#include "mosaic/Mosaic.h"

#include "tests/mosaic/MosaicTesting.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <cpl_string.h>

#include <algorithm>
#include <numeric>

namespace fs = std::filesystem;
using mosaic::BuildMosaic;
using mosaic::MosaicOptions;
using mosaic::MosaicResult;
using mosaic_testing::ExpectSameRaster;
using mosaic_testing::OptionsFor;
using mosaic_testing::Raster;
using mosaic_testing::ReadRaster;

namespace {

std::string Number(double value) {
    char text[64];
    CPLsnprintf(text, sizeof text, "%.17g", value);
    return text;
}

// gdalwarp as the scripted pipeline runs it.
void PeerWarp(const std::vector<std::string>& options, const fs::path& source,
              const fs::path& output) {
    std::vector<std::string> command{
        "gdalwarp", "-q",  "-overwrite", "-multi", "-wo", "NUM_THREADS=ALL_CPUS",
        "-wm",      "512", "-ovr",       "NONE"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(source.string());
    command.push_back(output.string());
    fixtures::RunProgram(command);
}

// SRTM's void (-32768, big-endian) in `columns` x `rows` cells of the 3" tile at `tile`, from
// its cell 200, 200.
void PunchVoid(const fs::path& tile, int columns, int rows) {
    std::string bytes = fixtures::ReadFileBytes(tile);
    for (int row = 200; row < 200 + rows; ++row)
        for (int column = 200; column < 200 + columns; ++column) {
            const std::size_t at = (static_cast<std::size_t>(row) * 1201 + column) * 2;
            bytes[at] = static_cast<char>(0x80);
            bytes[at + 1] = 0;
        }
    fixtures::WriteFileBytes(tile, bytes);
}

class RasterSettingsTest : public ::testing::Test {
protected:
    testing_support::Sandbox m_sandbox;
};

// --t-srs and --tr (and --tap) give what gdalwarp makes of the degree raster, cell for cell,
// with the heights left as they are: the product's vertical datum stays in the CRS.
TEST_F(RasterSettingsTest, TargetCrsAndCellsAreGdalwarpsOfTheDegreeRaster) {
    struct Row {
        DataType type;
        const char* crs;
        double x, y;
        bool aligned;
        const char* sourceCrs;   // the degree raster's horizontal CRS, for gdalwarp
        const char* method;      // what gdalwarp is asked for
        const char* expectedCrs; // the output's, by its codes
    };
    const Row rows[] = {
        {Srtm1, "EPSG:32613", 30, 30, false, "EPSG:4326", "bilinear", "EPSG:32613+5773"},
        {Srtm1, "EPSG:32613", 100, 70, true, "EPSG:4326", "bilinear", "EPSG:32613+5773"},
        {Ned1, "EPSG:26913", 90, 90, false, "EPSG:4269", "bilinear", "EPSG:26913+5703"},
        // Class codes are never blended, whatever --resampling says.
        {Nlcd2021, "EPSG:4326", 0.01, 0.01, false, "EPSG:5070", "near", "EPSG:4326"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.crs) + " " + Number(row.x) + (row.aligned ? " -tap" : ""));
        fs::remove_all("work");
        fs::create_directory("work");
        fs::current_path("work");
        const mosaic_testing::Tiles tiles = mosaic_testing::MakeTiles(row.type);
        ASSERT_TRUE(BuildMosaic(OptionsFor(row.type, tiles, "degrees.tif")).Ok());
        std::vector<std::string> peer{"-s_srs",      row.sourceCrs, "-t_srs", row.crs,   "-tr",
                                      Number(row.x), Number(row.y), "-r",     row.method};
        if (row.aligned)
            peer.push_back("-tap");
        PeerWarp(peer, "degrees.tif", "peer.tif");

        MosaicOptions options = OptionsFor(row.type, tiles, "warped.tif");
        options.settings.grid.targetSrs = row.crs;
        options.settings.grid.resolutionX = row.x;
        options.settings.grid.resolutionY = row.y;
        options.settings.grid.aligned = row.aligned;
        const MosaicResult result = BuildMosaic(options);
        ASSERT_TRUE(result.Ok()) << result.reason;
        const Raster warped = ReadRaster("warped.tif");
        ExpectSameRaster(warped, ReadRaster("peer.tif"), 1e-6);
        EXPECT_EQ(mosaic_testing::CrsCodes(warped.srs), row.expectedCrs);
        EXPECT_EQ(result.crs, row.expectedCrs);
        EXPECT_EQ(result.width, warped.width);
        EXPECT_EQ(result.height, warped.height);
        if (row.aligned) {
            EXPECT_DOUBLE_EQ(std::fmod(warped.transform[0], row.x), 0);
            EXPECT_DOUBLE_EQ(std::fmod(warped.transform[3], row.y), 0);
        }
        fs::current_path("..");
    }
}

// --like takes another raster's grid exactly: CRS, corner, cell size, width and height.
TEST_F(RasterSettingsTest, LikeTakesTheOtherRastersGridExactly) {
    const mosaic_testing::Tiles tiles = mosaic_testing::MakeTiles(Srtm1);
    mosaic_testing::TileLayout layout;
    layout.west = 523456.789;
    layout.north = 4312345.678;
    layout.cellX = 47.5;
    layout.cellY = 52.25;
    layout.width = 310;
    layout.height = 270;
    layout.crs = "EPSG:32613+5703"; // its heights' datum is not taken, only its grid
    mosaic_testing::WriteTile("other.tif", layout);
    ASSERT_TRUE(BuildMosaic(OptionsFor(Srtm1, tiles, "degrees.tif")).Ok());

    MosaicOptions options = OptionsFor(Srtm1, tiles, "like.tif");
    options.settings.grid.like = "other.tif";
    const MosaicResult result = BuildMosaic(options);
    ASSERT_TRUE(result.Ok()) << result.reason;
    const Raster like = ReadRaster("like.tif");
    const Raster other = ReadRaster("other.tif");
    EXPECT_EQ(like.transform, other.transform);
    EXPECT_EQ(like.width, other.width);
    EXPECT_EQ(like.height, other.height);
    EXPECT_EQ(mosaic_testing::CrsCodes(like.srs), "EPSG:32613+5773");

    PeerWarp({"-s_srs", "EPSG:4326", "-t_srs", "EPSG:32613", "-r", "bilinear", "-te",
              Number(layout.west), Number(layout.north - layout.height * layout.cellY),
              Number(layout.west + layout.width * layout.cellX), Number(layout.north), "-ts",
              std::to_string(layout.width), std::to_string(layout.height)},
             "degrees.tif", "peer.tif");
    ExpectSameRaster(like, ReadRaster("peer.tif"), 1e-6);

    // A raster whose CRS has a third axis (heights above the ellipsoid) gives its grid too.
    layout.west = -104.9, layout.north = 38.9, layout.cellX = layout.cellY = 0.001;
    layout.crs = "EPSG:4979";
    mosaic_testing::WriteTile("other3d.tif", layout);
    options.output = "like3d.tif";
    options.settings.grid.like = "other3d.tif";
    const MosaicResult threeAxes = BuildMosaic(options);
    ASSERT_TRUE(threeAxes.Ok()) << threeAxes.reason;
    EXPECT_EQ(ReadRaster("like3d.tif").transform, ReadRaster("other3d.tif").transform);
}

// Ellipsoidal SRTM heights are what gdalwarp makes of the degree raster from EGM96 heights to
// EPSG:4979 (the same PROJ, the same grid), and say which geoid they lost.
TEST_F(RasterSettingsTest, EllipsoidalHeightsAreGdalwarpsToTheEllipsoid) {
    const mosaic_testing::Tiles tiles = mosaic_testing::MakeTiles(Srtm1);
    ASSERT_TRUE(BuildMosaic(OptionsFor(Srtm1, tiles, "degrees.tif")).Ok());
    PeerWarp({"-s_srs", "EPSG:4326+5773", "-t_srs", "EPSG:4979", "-ot", "Float32"}, "degrees.tif",
             "peer.tif");

    MosaicOptions options = OptionsFor(Srtm1, tiles, "ellipsoidal.tif");
    options.settings.heights = mosaic::Heights::Ellipsoidal;
    const MosaicResult result = BuildMosaic(options);
    ASSERT_TRUE(result.Ok()) << result.reason;
    const Raster heights = ReadRaster("ellipsoidal.tif");
    ExpectSameRaster(heights, ReadRaster("peer.tif"), 1e-12);
    EXPECT_EQ(heights.cellType, "Float32");
    EXPECT_EQ(mosaic_testing::CrsCodes(heights.srs), "EPSG:4979");
    EXPECT_EQ(result.crs, "EPSG:4979");
    EXPECT_EQ(result.geoidRemoved, "EGM96");
    EXPECT_EQ(heights.metadata.at("GEOID_REMOVED"), "EGM96 (us_nga_egm96_15.tif)");
    EXPECT_EQ(heights.metadata.at("VERTICAL_DATUM"), "ellipsoid");
    // Around Colorado the geoid lies about 15 to 20 m below the ellipsoid.
    const Raster degrees = ReadRaster("degrees.tif");
    const std::size_t middle = degrees.cells.size() / 2 + degrees.width / 2;
    EXPECT_LT(heights.cells[middle] - degrees.cells[middle], -10);
    EXPECT_GT(heights.cells[middle] - degrees.cells[middle], -25);
}

// Settings that cannot be used are told before anything is fetched, in words that say what to
// do; a geoid grid that is not installed is named with where it goes.
TEST_F(RasterSettingsTest, UnusableSettingsAreRefusedUpFront) {
    mosaic_testing::TileLayout layout;
    layout.width = layout.height = 4;
    layout.cellX = layout.cellY = 1;
    layout.crs = "EPSG:32613";
    mosaic_testing::WriteTile("other.tif", layout);
    fixtures::WriteFileBytes("not-a-raster.tif", "text");
    struct Row {
        const char* what;
        DataType type;
        mosaic::RasterSettings settings;
        const char* output;
        std::vector<const char*> expected; // parts of the message; none: usable
        bool needsMissingGrid = false;     // only when the grid is not installed here
    };
    using mosaic::Heights;
    const auto grid = [](const char* crs) {
        mosaic::RasterSettings settings;
        settings.grid.targetSrs = crs;
        return settings;
    };
    const auto heights = [] {
        mosaic::RasterSettings settings;
        settings.heights = Heights::Ellipsoidal;
        return settings;
    }();
    mosaic::RasterSettings like;
    like.grid.like = "not-a-raster.tif";
    mosaic::RasterSettings goodLike;
    goodLike.grid.like = "other.tif";
    mosaic::RasterSettings fill;
    fill.fillVoidsDistance = 100;
    const Row rows[] = {
        {"an EPSG code", Srtm1, grid("EPSG:32613"), "box.tif", {}},
        {"a PROJ string", Srtm1, grid("+proj=utm +zone=13 +datum=WGS84"), "box.tif", {}},
        {"a code PROJ lacks", Srtm1, grid("EPSG:999999"), "box.tif", {"PROJ", "EPSG:999999"}},
        {"a CRS with heights", Srtm1, grid("EPSG:4979"), "box.tif", {"heights of its own"}},
        {"a VRT", Srtm1, grid("EPSG:32613"), "box.vrt", {".tif"}},
        {"a raster to take the grid of", Srtm1, goodLike, "box.tif", {}},
        {"no raster to take the grid of", Srtm1, like, "box.tif", {"not-a-raster.tif"}},
        {"EGM96 from Debian's proj-data", Srtm1, heights, "box.tif", {}},
        {"EGM2008 not installed",
         Cop30,
         heights,
         "box.tif",
         {"EGM2008", "us_nga_egm08_25.tif", "PROJ's user folder"},
         true},
        {"GEOID18 not installed",
         Ned1,
         heights,
         "box.tif",
         {"GEOID18", "us_noaa_g2018u0.tif", "PROJ's user folder"},
         true},
        {"land cover has no heights", Nlcd2021, heights, "box.tif", {"Land cover"}},
        {"land cover is never interpolated", Nlcd2021, fill, "box.tif", {"Land-cover"}},
        {"heights have voids filled", Srtm1, fill, "box.tif", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string problem = mosaic::CheckRasterSettings(row.settings, row.type, row.output);
        if (row.needsMissingGrid && problem.empty())
            continue; // the grid is installed on this machine
        EXPECT_EQ(problem.empty(), row.expected.empty()) << problem;
        for (const char* part : row.expected)
            EXPECT_NE(problem.find(part), std::string::npos) << problem;
    }
}

// Voids filled as gdal_fillnodata fills them, counted, and kept apart in the sidecar.
TEST_F(RasterSettingsTest, VoidsAreFilledAsGdalFillnodataFillsThem) {
    const mosaic_testing::Tiles tiles = mosaic_testing::MakeTiles(Srtm1);
    // A void of 30 x 20 cells in the south-east tile, well inside the box.
    PunchVoid(tiles.results[1], 30, 20);
    ASSERT_TRUE(BuildMosaic(OptionsFor(Srtm1, tiles, "degrees.tif")).Ok());
    fixtures::RunProgram({"gdal_fillnodata.py", "-q", "-md", "100", "degrees.tif", "peer.tif"});

    MosaicOptions options = OptionsFor(Srtm1, tiles, "filled.tif");
    options.settings.fillVoidsDistance = 100;
    const MosaicResult result = BuildMosaic(options);
    ASSERT_TRUE(result.Ok()) << result.reason;
    const Raster filled = ReadRaster("filled.tif");
    ExpectSameRaster(filled, ReadRaster("peer.tif"));
    EXPECT_EQ(result.filledCells, 600);
    EXPECT_EQ(filled.metadata.at("FILLED_CELLS"), "600");
    EXPECT_EQ(result.filledMask, fs::path("filled.filled.tif"));

    // The sidecar is 1 exactly where the raster was void and now holds a height.
    const Raster degrees = ReadRaster("degrees.tif");
    const Raster mask = ReadRaster("filled.filled.tif");
    ASSERT_EQ(mask.cells.size(), degrees.cells.size());
    EXPECT_EQ(mask.transform, degrees.transform);
    for (std::size_t i = 0; i < mask.cells.size(); ++i)
        ASSERT_EQ(mask.cells[i], degrees.cells[i] == degrees.nodata ? 1 : 0) << i;
    EXPECT_EQ(std::accumulate(mask.cells.begin(), mask.cells.end(), 0.0), 600);
}

} // namespace

namespace {

// --mosaic FILE.flt: GridFloat whose header puts the grid where it is, so GDAL reads the same
// cells at the same places as the GeoTIFF, with the CRS from the .prj beside it.
TEST_F(RasterSettingsTest, GridFloatHoldsTheSameCellsOnTheExactGrid) {
    const mosaic_testing::Tiles tiles = mosaic_testing::MakeTiles(Ned1);
    ASSERT_TRUE(BuildMosaic(OptionsFor(Ned1, tiles, "box.tif")).Ok());
    const MosaicResult result = BuildMosaic(OptionsFor(Ned1, tiles, "box.flt"));
    ASSERT_TRUE(result.Ok()) << result.reason;
    const Raster tif = ReadRaster("box.tif");
    const Raster flt = ReadRaster("box.flt");
    EXPECT_EQ(flt.driver, "EHdr");
    ExpectSameRaster(flt, tif);
    EXPECT_NE(flt.srs.find("NAD83"), std::string::npos) << flt.srs;
    const std::string header = fixtures::ReadFileBytes("box.hdr");
    EXPECT_NE(header.find("xllcorner " + Number(tif.transform[0]) + "\r\n"), std::string::npos)
        << header;
    EXPECT_TRUE(fs::exists("box.prj"));

    // Cells that are not square have no GridFloat header; nothing is left.
    MosaicOptions options = OptionsFor(Ned1, tiles, "oblong.flt");
    options.settings.grid.targetSrs = "EPSG:26913";
    options.settings.grid.resolutionX = 90;
    options.settings.grid.resolutionY = 60;
    const MosaicResult oblong = BuildMosaic(options);
    EXPECT_FALSE(oblong.Ok());
    EXPECT_NE(oblong.reason.find("square cells"), std::string::npos) << oblong.reason;
    EXPECT_FALSE(fs::exists("oblong.flt"));
    EXPECT_FALSE(fs::exists("oblong.hdr"));
}

} // namespace

namespace {

// The settings together: voids filled on the product's grid, the geoid taken off, then warped;
// the cells filled are told on the output's grid.
TEST_F(RasterSettingsTest, FilledEllipsoidalHeightsOnAnotherGrid) {
    const mosaic_testing::Tiles tiles = mosaic_testing::MakeTiles(Srtm1);
    PunchVoid(tiles.results[1], 60, 60);
    MosaicOptions options = OptionsFor(Srtm1, tiles, "all.tif");
    options.settings.fillVoidsDistance = 100;
    options.settings.heights = mosaic::Heights::Ellipsoidal;
    options.settings.grid.targetSrs = "EPSG:32613";
    options.settings.grid.resolutionX = 250;
    const MosaicResult result = BuildMosaic(options);
    ASSERT_TRUE(result.Ok()) << result.reason;
    const Raster raster = ReadRaster("all.tif");
    const Raster mask = ReadRaster("all.filled.tif");
    EXPECT_EQ(mask.transform, raster.transform);
    EXPECT_EQ(mask.width, raster.width);
    EXPECT_EQ(std::accumulate(mask.cells.begin(), mask.cells.end(), 0.0), result.filledCells);
    // 60 x 60 cells of 3" (about 72 x 93 m) come to about 270 cells of 250 m.
    EXPECT_GT(result.filledCells, 150);
    EXPECT_LT(result.filledCells, 400);
    EXPECT_EQ(raster.cellType, "Float32");
    EXPECT_EQ(result.geoidRemoved, "EGM96");
    EXPECT_EQ(result.crs, "WGS 84 / UTM zone 13N");
}

} // namespace
