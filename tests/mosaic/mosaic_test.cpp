/*
 * Builds small sets of tiles, runs the mosaic builder over them and checks the written raster
 * against one that GDAL makes from the same tiles. Tests run once per product cover cells, grid,
 * CRS, metadata and cancelling; the others each fix a product or a rule, such as land-cover codes,
 * overviews, tiles placed from their header and refused requests. Files go by relative path, so
 * each test depends on the working directory and on the order in which it writes them. Where
 * nothing may be written, a listing of the folder taken before the call is compared with one taken
 * after.
 */
#include "mosaic/Mosaic.h"

#include "tests/mosaic/MosaicTesting.h"
#include "tests/support/DataTypeNames.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace fs = std::filesystem;
using mosaic::BuildMosaic;
using mosaic::MosaicOptions;
using mosaic::MosaicResult;
using mosaic_testing::ExpectSameRaster;
using mosaic_testing::OptionsFor;
using mosaic_testing::Raster;
using mosaic_testing::ReadRaster;
using mosaic_testing::Tiles;

namespace {

// Paths are kept relative to the folder and in a set, so two listings compare equal whatever order
// the directory is walked in. Only names are compared: a file whose contents changed needs a check
// of its own.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

class MosaicTest : public ::testing::TestWithParam<DataType> {
protected:
    testing_support::Sandbox m_sandbox;
};

// Every form of the output against what gdalbuildvrt and gdal_translate -projwin make of the
// same tiles: with all four, and with one not on the server (its cells nodata).
TEST_P(MosaicTest, SameCellsAsGdalOverTheSameTiles) {
    const DataType type = GetParam();
    struct Row {
        const char* what;
        std::vector<int> absent;
    };
    // The second number list holds indexes of tiles to leave out, so {3} drops the fourth tile and
    // an empty list drops none.
    for (const Row& row : {Row{"all four tiles", {}}, Row{"the north-east one is ocean", {3}}}) {
        SCOPED_TRACE(row.what);
        // Each row starts in an empty folder; tiles left by the first row would otherwise stand in
        // for the one the second row leaves out. The matching step back up is at the end of the
        // loop body.
        fs::remove_all("work");
        fs::create_directory("work");
        fs::current_path("work");
        const Tiles tiles = mosaic_testing::MakeTiles(type, row.absent);
        // The box comes back as west, north, east, south, which is the order the edge checks below
        // rely on.
        const auto box = mosaic_testing::PeerMosaic(tiles.sources, tiles.box, "peer.tif");
        const Raster peer = ReadRaster("peer.tif");

        MosaicOptions options = OptionsFor(type, tiles, "box.tif");
        // The request names one path that does not exist, so the single absent tile must be
        // reported as exactly one missing tile while the build still succeeds.
        if (!row.absent.empty())
            options.tiles.push_back("planned/never-arrived.tif");
        const MosaicResult cog = BuildMosaic(options);
        ASSERT_TRUE(cog.Ok()) << cog.reason;
        EXPECT_EQ(cog.missingTiles.size(), row.absent.size());
        const Raster tif = ReadRaster("box.tif");
        EXPECT_EQ(tif.driver, "GTiff");
        ExpectSameRaster(tif, peer);
        // The peer's horizontal CRS, with the heights' datum where the product knows it.
        const std::string peerCrs = mosaic_testing::CrsCodes(peer.srs);
        // Only the two elevation products gain a vertical code; land cover must match the peer's
        // CRS with nothing added.
        EXPECT_EQ(mosaic_testing::CrsCodes(tif.srs), type == Srtm1  ? peerCrs + "+5773"
                                                     : type == Ned1 ? peerCrs + "+5703"
                                                                    : peerCrs);
        // Every edge of the box lies in the raster's outermost cells.
        const auto& gt = tif.transform;
        // gt[5] is negative in a north-up raster, so adding height times gt[5] to the north edge
        // moves south.
        const double east = gt[0] + tif.width * gt[1], south = gt[3] + tif.height * gt[5];
        // The checks go in pairs, one per edge: the raster reaches the edge, but would not with
        // its outermost row or column removed. With a west edge at 10.0 and cells of 0.1, a box
        // starting at 10.05 passes, since 10.0 <= 10.05 < 10.1; one starting at 10.1 fails,
        // because the first column would be superfluous.
        EXPECT_LE(gt[0], box[0]);
        EXPECT_GT(gt[0] + gt[1], box[0]);
        EXPECT_GE(gt[3], box[1]);
        EXPECT_LT(gt[3] + gt[5], box[1]);
        EXPECT_GE(east, box[2]);
        EXPECT_LT(east - gt[1], box[2]);
        EXPECT_LE(south, box[3]);
        EXPECT_GT(south - gt[5], box[3]);

        // Only the output name changes, so the VRT is built from the same tile list, including the
        // path that does not exist.
        options.output = "box.vrt";
        const MosaicResult vrt = BuildMosaic(options);
        ASSERT_TRUE(vrt.Ok()) << vrt.reason;
        ExpectSameRaster(ReadRaster("box.vrt"), peer);

        if (!row.absent.empty()) {
            // The north-east corner of the box lies in the missing tile only.
            ASSERT_TRUE(peer.hasNodata);
            // Cells run row by row from the north-west, so index width - 1 is the last cell of the
            // first row: in a raster 100 cells wide, cell 99.
            EXPECT_EQ(tif.cells[static_cast<std::size_t>(tif.width) - 1], peer.nodata);
        }
        fs::current_path("..");
    }
}

TEST_P(MosaicTest, MetadataTravelsWithTheRaster) {
    const DataType type = GetParam();
    const Tiles tiles = mosaic_testing::MakeTiles(type);
    for (const char* output : {"box.tif", "box.vrt"}) {
        SCOPED_TRACE(output);
        ASSERT_TRUE(BuildMosaic(OptionsFor(type, tiles, output)).Ok());
        // Not const, because reading metadata with [] may insert an empty entry for a missing key.
        Raster raster = ReadRaster(output);
        EXPECT_EQ(raster.metadata["PRODUCT"], testing_support::DataTypeName(type));
        EXPECT_EQ(raster.metadata["SOURCE_URL"], "https://127.0.0.1/tiles/");
        EXPECT_EQ(raster.metadata["FETCH_DATE"], "2026-12-18");
        EXPECT_EQ(raster.metadata["LICENCE"], "Public domain");
        const std::string datum = type == Srtm1 ? "EGM96" : type == Nlcd2021 ? "" : "NAVD88";
        // Counted before the key is read with [], which would itself create the entry and hide its
        // absence.
        EXPECT_EQ(raster.metadata.count("VERTICAL_DATUM"), datum.empty() ? 0u : 1u);
        if (!datum.empty()) {
            EXPECT_EQ(raster.metadata["VERTICAL_DATUM"], datum);
        }
    }
}

TEST_P(MosaicTest, CancelLeavesNothing) {
    const DataType type = GetParam();
    const Tiles tiles = mosaic_testing::MakeTiles(type);
    fixtures::WriteFileBytes("earlier.tif", "an earlier raster of the box");
    // Taken after the tiles and the earlier raster are written, so both belong to the expected
    // state.
    const std::set<std::string> before = Listing(".");
    for (const char* output : {"box.tif", "box.vrt", "earlier.tif"}) {
        SCOPED_TRACE(output);
        int calls = 0;
        // Returning false from the progress callback asks for the cancel. The call count shows
        // that the callback was really reached, not that the build stopped for some other reason.
        const MosaicResult result = BuildMosaic(OptionsFor(type, tiles, output), [&](double) {
            ++calls;
            return false;
        });
        EXPECT_EQ(result.status, MosaicResult::Status::Cancelled) << result.reason;
        EXPECT_GT(calls, 0);
        EXPECT_EQ(Listing("."), before);
    }
    // The listings compare names only, so this is what shows that the raster already under the
    // output name kept its contents.
    EXPECT_EQ(fixtures::ReadFileBytes("earlier.tif"), "an earlier raster of the box");
}

// GoogleTest builds test names from the generator's result, so each product's name must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Products, MosaicTest, ::testing::Values(Srtm1, Ned1, Nlcd2021),
                         [](const auto& info) {
                             return testing_support::DataTypeName(info.param);
                         });

class MosaicRulesTest : public ::testing::Test {
protected:
    testing_support::Sandbox m_sandbox;
};

TEST_F(MosaicRulesTest, LandCoverKeepsItsCodesColoursAndAlbers) {
    const Tiles tiles = mosaic_testing::MakeTiles(Nlcd2021);
    ASSERT_TRUE(BuildMosaic(OptionsFor(Nlcd2021, tiles, "box.tif")).Ok());
    const Raster source = ReadRaster(tiles.results[0]);
    const Raster raster = ReadRaster("box.tif");
    EXPECT_EQ(mosaic_testing::CrsCodes(raster.srs), "EPSG:5070");
    EXPECT_EQ(raster.colours, source.colours);
    // Every code in the output must occur in the first source tile. Blending would break this:
    // averaging codes 41 and 43 gives 42, which may be no class at all.
    const std::set<double> codes(raster.cells.begin(), raster.cells.end());
    const std::set<double> sourceCodes(source.cells.begin(), source.cells.end());
    for (double code : codes)
        EXPECT_TRUE(sourceCodes.count(code)) << code;
    // A raster of one uniform value would pass the subset check, so a minimum variety is required
    // as well.
    EXPECT_GT(codes.size(), 5u);
}

// Tiles with overviews of their own (Copernicus is published so) give the raster its overviews:
// each overview cell holds about the heights around its centre (within one overview cell's step
// of the plane the fixtures hold), not another place's or nodata.
TEST_F(MosaicRulesTest, TheTilesOwnOverviewsBecomeTheRasters) {
    std::vector<fs::path> paths;
    for (int lon : {6, 7}) {
        char name[96];
        std::snprintf(name, sizeof name, "COP90/Copernicus_DSM_COG_30_N46_00_E%03d_00_DEM.tif",
                      lon);
        mosaic_testing::TileLayout layout;
        layout.cellX = layout.cellY = 1.0 / 1200; // a raster of more than one block
        // Shifting the corner by half a cell puts the first cell's centre on the whole degree: for
        // longitude 6 the west edge is 6 - 1/2400.
        layout.west = lon - layout.cellX / 2;
        layout.north = 47 + layout.cellY / 2;
        layout.width = layout.height = 1200;
        layout.crs = "EPSG:4326";
        layout.cellType = 6; // Float32
        mosaic_testing::WriteTile(name, layout);
        // Opened for update so that the overviews are stored inside the GeoTIFF; read-only, GDAL
        // would put them in a separate .ovr file.
        GDALDatasetH tile = GDALOpen(name, GA_Update);
        ASSERT_NE(tile, nullptr);
        int levels[] = {2, 4};
        ASSERT_EQ(GDALBuildOverviews(tile, "AVERAGE", 2, levels, 0, nullptr, nullptr, nullptr),
                  CE_None);
        // Closing flushes the overviews to disk, which must happen before the mosaic reads the
        // tile.
        GDALClose(tile);
        paths.push_back(name);
    }
    MosaicOptions options;
    options.product = Cop90;
    // The box crosses longitude 7, so both tiles contribute.
    options.south = 46.1234, options.north = 46.8765, options.west = 6.2345, options.east = 7.7654;
    options.tiles = paths;
    options.output = "box.tif";
    const MosaicResult result = BuildMosaic(options);
    ASSERT_TRUE(result.Ok()) << result.reason;
    GDALDatasetH raster = GDALOpen("box.tif", GA_ReadOnly);
    ASSERT_NE(raster, nullptr);
    GDALRasterBandH band = GDALGetRasterBand(raster, 1);
    ASSERT_EQ(GDALGetOverviewCount(band), 2);
    double gt[6];
    ASSERT_EQ(GDALGetGeoTransform(raster, gt), CE_None);
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE("overview " + std::to_string(level + 1));
        GDALRasterBandH overview = GDALGetOverview(band, level);
        const int columns = GDALGetRasterBandXSize(overview),
                  rows = GDALGetRasterBandYSize(overview);
        // Derived from the real sizes because overview dimensions are rounded: 1001 cells reduced
        // to 501 columns gives a factor of about 1.998, not 2.
        const double cellX = gt[1] * GDALGetRasterXSize(raster) / columns;
        const double cellY = gt[5] * GDALGetRasterYSize(raster) / rows;
        std::vector<float> cells(static_cast<std::size_t>(columns) * rows);
        ASSERT_EQ(GDALRasterIO(overview, GF_Read, 0, 0, columns, rows, cells.data(), columns, rows,
                               GDT_Float32, 0, 0),
                  CE_None);
        // The plane's step over one overview cell; away from the raster's edges, where an
        // overview cell is a part of one of the tiles'.
        const double step = mosaic_testing::Encoded(cellX, -cellY) - mosaic_testing::Encoded(0, 0);
        for (int row = 2; row < rows - 2; row += 7)
            for (int column = 2; column < columns - 2; column += 7) {
                // The half cell moves from the cell's corner to its centre, where the expected
                // height is computed.
                const double lon = gt[0] + (column + 0.5) * cellX;
                const double lat = gt[3] + (row + 0.5) * cellY;
                const float cell = cells[static_cast<std::size_t>(row) * columns + column];
                ASSERT_NEAR(cell, mosaic_testing::Encoded(lon, lat), step)
                    << "at " << lon << ", " << lat;
            }
    }
    GDALClose(raster);
}

// Tiles converted before their true grid was kept beside them are placed from the header,
// whose corner lies half a cell off: the mosaic must still match the downloads.
TEST_F(MosaicRulesTest, OlderNedTilesArePlacedFromTheirHeader) {
    for (DataType type : {Ned1, Ned13}) {
        SCOPED_TRACE(testing_support::DataTypeName(type));
        const Tiles tiles = mosaic_testing::MakeTiles(type);
        // Removing the .vrt beside each tile leaves the header as the source of its position.
        for (const fs::path& flt : tiles.results)
            fs::remove(fs::path(flt).replace_extension(".vrt"));
        // A link planted where the grid goes is replaced, never written through (where links
        // can be made: Wine makes none).
        const fs::path planted = fs::path(tiles.results.front()).replace_extension(".vrt");
        // Made absolute because a relative link target is resolved from the link's own folder. The
        // file is never created here, so its existence later would mean something wrote through
        // the link.
        const fs::path outside = fs::absolute("outside.txt");
        const bool linked = testing_support::CanMakeSymbolicLinks();
        if (linked)
            fs::create_symlink(outside, planted);
        mosaic_testing::PeerMosaic(tiles.sources, tiles.box, "peer.tif");
        ASSERT_TRUE(BuildMosaic(OptionsFor(type, tiles, "box.tif")).Ok());
        ExpectSameRaster(ReadRaster("box.tif"), ReadRaster("peer.tif"));
        ASSERT_TRUE(BuildMosaic(OptionsFor(type, tiles, "box.vrt")).Ok());
        ExpectSameRaster(ReadRaster("box.vrt"), ReadRaster("peer.tif"));
        if (linked) {
            EXPECT_FALSE(fs::exists(outside));
            EXPECT_FALSE(fs::is_symlink(planted));
        }
    }
}

TEST_F(MosaicRulesTest, BadRequestsAreRefusedAndWriteNothing) {
    const Tiles tiles = mosaic_testing::MakeTiles(Srtm1);
    fs::create_directory("taken.tif");
    // An HTML page under a tile's name stands for a file that exists but cannot be read as a
    // raster.
    fixtures::WriteFileBytes("SRTM/N38W106.hgt", "<html>503</html>");
    struct Row {
        const char* what;
        fs::path output;
        std::string reason; // a part of the message
        std::vector<fs::path> tiles;
    };
    const std::vector<Row> rows = {
        {"a folder that does not exist", "no-such-folder/box.tif", "does not exist", tiles.results},
        {"a folder of that name", "taken.tif", "folder", tiles.results},
        {"another extension", "box.png", ".tif, .tiff, .vrt or .flt", tiles.results},
        {"no extension", "box", ".tif, .tiff, .vrt or .flt", tiles.results},
        {"no name", "", "Name a file", tiles.results},
        {"no tile on disk", "box.tif", "No tile", {"SRTM/N10W105.hgt"}},
        {"tiles far from the box", "box.tif", "does not overlap", {tiles.results[0]}},
        {"only a damaged tile",
         "box.tif",
         "No tile of the box on disk is a raster of the product",
         {"SRTM/N38W106.hgt"}},
    };
    // Listed after the folder and the damaged tile are made, so any later difference comes from a
    // refused build.
    const std::set<std::string> before = Listing(".");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MosaicOptions options = OptionsFor(Srtm1, tiles, row.output);
        options.tiles = row.tiles;
        // This row is recognised by its expected message, so rewording that text in the table
        // means changing it here too. Moving the latitudes to 50 to 51 takes the box away from the
        // tile.
        if (row.reason == "does not overlap")
            options.south = 50, options.north = 51;
        const MosaicResult result = BuildMosaic(options);
        EXPECT_EQ(result.status, MosaicResult::Status::Failed);
        EXPECT_NE(result.reason.find(row.reason), std::string::npos) << result.reason;
        EXPECT_EQ(Listing("."), before);
    }
    // An empty string means the output name is usable; box.TIFF shows that the extension's case
    // does not matter.
    for (const char* usable : {"box.tif", "box.TIFF", "box.vrt"})
        EXPECT_EQ(mosaic::CheckMosaicOutput(usable), "") << usable;
    EXPECT_NE(mosaic::CheckMosaicOutput("taken.tif"), "");
}

} // namespace
