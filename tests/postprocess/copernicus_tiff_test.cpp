// The Copernicus check without GDAL must decide as the GDAL check does, in the same words, and
// leave to it whatever it cannot settle: each file here goes through both.

#include "postprocess/CopernicusTiff.h"
#include "postprocess/RasterModule.h"
#include "postprocess/RasterTables.h"
#include "tests/postprocess/PostprocessTesting.h"
#include "tests/support/fixtures/Fixtures.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace fs = std::filesystem;
using postprocess_testing::PostprocessTest;

namespace {

constexpr const char* Tile = "Copernicus_DSM_COG_30_N45_00_E006_00_DEM.tif";

planning::PlannedTile Plan() {
    planning::PlannedTile plan;
    plan.dataType = Cop90;
    plan.lat = 45;
    plan.lon = 6;
    plan.fileName = Tile;
    return plan;
}

// The tile N45 E006 as published: 1200 x 1200 Float32 cells in WGS 84, tiled and DEFLATE.
fixtures::NedOptions Published() {
    fixtures::NedOptions options;
    options.west = 6;
    options.north = 46;
    options.width = options.height = 1200;
    options.cellSize = 1.0 / 1200;
    options.projection = "EPSG:4326";
    return options;
}

void Make(const fixtures::NedOptions& options) {
    fixtures::MakeNedGeoTiff(Tile, options);
}

// Gives the file the geotransform `t` and the registration `areaOrPoint`, the tie point stored
// as given (GDAL would otherwise shift a grid of cell centres by half a cell when writing).
void Place(const double (&t)[6], const char* areaOrPoint) {
    CPLSetThreadLocalConfigOption("GTIFF_POINT_GEO_IGNORE", "YES");
    GDALDatasetH dataset = GDALOpen(Tile, GA_Update);
    ASSERT_NE(dataset, nullptr);
    GDALSetMetadataItem(dataset, "AREA_OR_POINT", areaOrPoint, nullptr);
    double copy[6] = {t[0], t[1], t[2], t[3], t[4], t[5]};
    GDALSetGeoTransform(dataset, copy);
    GDALClose(dataset);
    CPLSetThreadLocalConfigOption("GTIFF_POINT_GEO_IGNORE", nullptr);
}

// Where the first cell's corner or centre lies, `cells` cells east of the tile's corner.
void PlaceEastBy(double cells, const char* areaOrPoint) {
    const double cell = 1.0 / 1200;
    Place({6 + cells * cell, cell, 0, 46, 0, -cell}, areaOrPoint);
}

// The offset and stored size of the band's last block, as GDAL reads them from the directory.
std::pair<std::uintmax_t, std::uintmax_t> LastBlock() {
    GDALDatasetH dataset = GDALOpen(Tile, GA_ReadOnly);
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    int columns = 0, rows = 0;
    GDALGetBlockSize(band, &columns, &rows);
    const std::string at = std::to_string((1200 + columns - 1) / columns - 1) + "_" +
                           std::to_string((1200 + rows - 1) / rows - 1);
    const char* offset = GDALGetMetadataItem(band, ("BLOCK_OFFSET_" + at).c_str(), "TIFF");
    const char* size = GDALGetMetadataItem(band, ("BLOCK_SIZE_" + at).c_str(), "TIFF");
    std::pair<std::uintmax_t, std::uintmax_t> block{offset ? std::strtoull(offset, nullptr, 10) : 0,
                                                    size ? std::strtoull(size, nullptr, 10) : 0};
    GDALClose(dataset);
    return block;
}

// The GDAL check alone, as the raster module runs it.
std::optional<std::string> GdalCheck(const planning::PlannedTile& plan) {
    using TableFunction = const postprocess_detail::PostprocessRaster* (*)();
    std::string problem;
    void* symbol = postprocess_detail::RasterModuleSymbol(
        postprocess_detail::kPostprocessTableSymbol, problem);
    if (!symbol)
        return "no module: " + problem;
    return reinterpret_cast<TableFunction>(symbol)()->copernicusTileProblem(Tile, plan);
}

struct Row {
    const char* what;
    std::function<void()> make;
    bool decided;       // by the check without GDAL
    std::string reason; // what the reason starts with; empty: a tile
};

class CopernicusTiffTest : public PostprocessTest {};

TEST_F(CopernicusTiffTest, DecidesAsGdalDoesOrLeavesItToGdal) {
    ASSERT_TRUE(postprocess_detail::HasQuickCopernicusCheck());
    const std::vector<Row> rows = {
        {"a tile as published", [] { Make(Published()); }, true, ""},
        // Cell centres 1.3 cells east of the corner put the corner 0.8 cells east: within a
        // cell. Read as corners, the same numbers would lie 1.3 cells off.
        {"cell centres a cell east, within a cell once shifted",
         [] {
             Make(Published());
             PlaceEastBy(1.3, "Point");
         },
         true, ""},
        {"cell centres 0.7 cells west: the corner 1.2 cells off",
         [] {
             Make(Published());
             PlaceEastBy(-0.7, "Point");
         },
         true, "not this tile: the raster covers 5.999 to 6.999 E, 45.0004 to 46.0004 N"},
        {"cell corners 1.3 cells east",
         [] {
             Make(Published());
             PlaceEastBy(1.3, "Area");
         },
         true, "not this tile: the raster covers 6.00108 to 7.00108 E, 45 to 46 N"},
        {"turned a little (a full transformation matrix)",
         [] {
             Make(Published());
             const double cell = 1.0 / 1200;
             Place({6, cell, 1e-7, 46, 0, -cell}, "Area");
         },
         true, "not a georeferenced north-up raster"},
        {"of 100 x 100 cells",
         [] {
             fixtures::NedOptions options = Published();
             options.width = options.height = 100;
             options.cellSize = 0.01;
             Make(options);
         },
         true, "not the product's grid: 100 x 100 cells, not 1200 x 1200 cells"},
        {"of Int16 cells",
         [] {
             fixtures::NedOptions options = Published();
             options.int16 = true;
             Make(options);
         },
         true, "not a 1-band Float32 raster"},
        {"of two bands",
         [] {
             fixtures::NedOptions options = Published();
             options.bands = 2;
             Make(options);
         },
         true, "not a 1-band Float32 raster"},
        {"a web page", [] { fixtures::WriteFileBytes(Tile, "<html>Please sign in</html>"); }, true,
         "not a GeoTIFF"},
        {"nothing", [] { fixtures::WriteFileBytes(Tile, ""); }, true, "not a GeoTIFF"},
        {"a TIFF header whose directory lies past the end",
         [] { fixtures::WriteFileBytes(Tile, std::string("II*\0\x00\x10\x00\x00", 8)); }, true,
         "not a GeoTIFF"},
        {"cut short in its directory",
         [] {
             Make(Published());
             fs::resize_file(Tile, 100);
         },
         true, "not a GeoTIFF"},
        // The blocks are judged by our own verdict in both checks, which says which rows.
        {"cut short in its blocks",
         [] {
             Make(Published());
             fs::resize_file(Tile, fs::file_size(Tile) * 6 / 10);
         },
         true, "cut short or damaged: rows "},
        {"the last block's stored size running past the end",
         [] {
             Make(Published());
             const auto [offset, size] = LastBlock();
             ASSERT_GT(size, 16u);
             ASSERT_EQ(offset + size, fs::file_size(Tile)) << "the last block ends the file";
             fs::resize_file(Tile, offset + size - 16);
         },
         true, "cut short or damaged: rows "},
        {"a block spoilt, its length unchanged",
         [] {
             Make(Published());
             std::string bytes = fixtures::ReadFileBytes(Tile);
             bytes.replace(bytes.size() * 6 / 10, 64, std::string(64, '\x5a'));
             fixtures::WriteFileBytes(Tile, bytes);
         },
         true, "cut short or damaged: rows "},
        {"in strips",
         [] {
             fixtures::NedOptions options = Published();
             options.blockSize = 0;
             Make(options);
         },
         true, ""},
        {"LZW",
         [] {
             fixtures::NedOptions options = Published();
             options.compression = "LZW";
             Make(options);
         },
         true, ""},
        {"not compressed",
         [] {
             fixtures::NedOptions options = Published();
             options.compression = "";
             Make(options);
         },
         true, ""},
        {"in NAD83",
         [] {
             fixtures::NedOptions options = Published();
             options.projection = "";
             Make(options);
         },
         false, ""},
        {"without a geotransform or a coordinate system",
         [] {
             fixtures::NedOptions options = Published();
             options.georeferenced = false;
             Make(options);
         },
         false, "not a georeferenced north-up raster"},
    };
    const planning::PlannedTile plan = Plan();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.make();
        testing::internal::CaptureStderr();
        const postprocess_detail::QuickVerdict quick =
            postprocess_detail::QuickCopernicusTileCheck(Tile, plan);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libtiff stays quiet";
        const std::optional<std::string> gdal = GdalCheck(plan);
        EXPECT_EQ(quick.decided, row.decided);
        if (row.reason.empty()) {
            EXPECT_EQ(gdal, std::nullopt);
        } else {
            EXPECT_EQ(gdal.value_or("").rfind(row.reason, 0), 0u) << gdal.value_or("a tile");
        }
        if (quick.decided) {
            EXPECT_EQ(quick.problem, gdal);
        }
        fs::remove(Tile);
    }
}

} // namespace
