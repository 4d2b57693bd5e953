// Tiles kept as GeoTIFF (Copernicus, a coverage service's NLCD) are published only when all of
// them reads and they lie on their product's grid at their own place: hostile or broken answers
// end as a failed tile, never as one that every later fetch would skip.

#include "planning/CoverageRequest.h"
#include "tests/postprocess/PostprocessTesting.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using postprocess_testing::CopernicusPlan;
using postprocess_testing::CoveragePlan;
using postprocess_testing::PostprocessTest;

namespace {

// A GLO-90 raster of the degree whose south-west corner is (lat, lon): `cells` a side.
void MakeCopernicus(const std::string& path, int lat, int lon, int cells) {
    fixtures::NedOptions options;
    options.west = lon;
    options.north = lat + 1;
    options.width = options.height = cells;
    options.cellSize = 1.0 / cells;
    options.projection = "EPSG:4326"; // WGS 84, as the product is published
    fixtures::MakeNedGeoTiff(path, options);
}

// The coverage tile N36W99's envelope on the 30 m grid, or `fraction` of it from its corner.
fixtures::NlcdOptions CoverageOptions(double fraction = 1.0) {
    const planning::AlbersEnvelope envelope = planning::CoverageTileEnvelope(36, -99);
    fixtures::NlcdOptions options;
    options.west = envelope.xMin;
    options.north = envelope.yMax;
    options.width = static_cast<int>(std::lround((envelope.xMax - envelope.xMin) / 30 * fraction));
    options.height = static_cast<int>(std::lround((envelope.yMax - envelope.yMin) / 30 * fraction));
    return options;
}

// The same numbers, said to be in another coordinate system.
void SetCrs(const std::string& path, int epsg) {
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_Update);
    ASSERT_NE(dataset, nullptr);
    OGRSpatialReferenceH reference = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(reference, epsg);
    GDALSetSpatialRef(dataset, reference);
    OSRDestroySpatialReference(reference);
    GDALClose(dataset);
}

void CutTo(const std::string& path, double share) {
    fs::resize_file(path,
                    static_cast<std::uintmax_t>(static_cast<double>(fs::file_size(path)) * share));
}

// Spoils `count` bytes at `share` of the file, its length unchanged.
void SpoilAt(const std::string& path, double share, int count) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(static_cast<double>(fs::file_size(path)) * share));
    file.write(std::string(static_cast<std::size_t>(count), '\x5a').data(), count);
}

struct Row {
    const char* what;
    planning::PlannedTile plan;
    std::function<void(const std::string&)> make;
    std::string reason; // what the reason starts with; empty: published
};

class GeoTiffTileTest : public PostprocessTest {};

TEST_F(GeoTiffTileTest, OnlyAWholeReadableTileOfItsGridAndPlaceIsPublished) {
    const planning::PlannedTile cop = CopernicusPlan(45, 6);
    const planning::PlannedTile north = CopernicusPlan(60, 6);
    const planning::PlannedTile nlcd = CoveragePlan();
    const std::vector<Row> rows = {
        {"Copernicus of its grid", cop, [](auto& p) { MakeCopernicus(p, 45, 6, 1200); }, ""},
        {"Copernicus at 60 N, with its zone's 600 columns", north,
         [](auto& p) {
             fixtures::NedOptions options;
             options.west = 6;
             options.north = 61;
             options.width = 600;
             options.height = 1200;
             options.cellSize = 1.0 / 1200; // rows; the columns are twice as wide
             options.projection = "EPSG:4326";
             fixtures::MakeNedGeoTiff(p, options);
             // One cell size cannot say it: the width goes right with the transform.
             GDALAllRegister();
             GDALDatasetH dataset = GDALOpen(p.c_str(), GA_Update);
             double t[6] = {6, 1.0 / 600, 0, 61, 0, -1.0 / 1200};
             GDALSetGeoTransform(dataset, t);
             GDALClose(dataset);
         },
         ""},
        {"Copernicus cut short", cop,
         [](auto& p) {
             MakeCopernicus(p, 45, 6, 1200);
             CutTo(p, 0.6);
         },
         "cut short or damaged: rows "},
        // Whole in length, so only reading its blocks finds it.
        {"Copernicus with a block spoilt", cop,
         [](auto& p) {
             MakeCopernicus(p, 45, 6, 1200);
             SpoilAt(p, 0.6, 64);
         },
         "cut short or damaged: rows "},
        {"Copernicus of one cell", cop, [](auto& p) { MakeCopernicus(p, 45, 6, 1); },
         "not the product's grid: 1 x 1 cells, not 1200 x 1200 cells"},
        {"Copernicus 12 times too coarse", cop, [](auto& p) { MakeCopernicus(p, 45, 6, 100); },
         "not the product's grid: 100 x 100 cells, not 1200 x 1200 cells"},
        {"Copernicus at 60 N with the equator's columns", north,
         [](auto& p) { MakeCopernicus(p, 60, 6, 1200); },
         "not the product's grid: 1200 x 1200 cells, not 600 x 1200 cells"},
        {"Copernicus of another place", cop, [](auto& p) { MakeCopernicus(p, 46, 6, 1200); },
         "not this tile"},
        {"coverage answer of its envelope", nlcd,
         [](auto& p) { fixtures::MakeNlcdGeoTiff(p, CoverageOptions()); }, ""},
        // Within a cell of the envelope, so only its grid shows it.
        {"coverage answer 10 m off the grid", nlcd,
         [](auto& p) {
             fixtures::NlcdOptions options = CoverageOptions();
             options.west += 10;
             fixtures::MakeNlcdGeoTiff(p, options);
         },
         "not on the product's grid of 30 m cells: its corner lies 10000 mm off it"},
        {"coverage answer whose every cell is no class of the legend", nlcd,
         [](auto& p) {
             fixtures::MakeNlcdGeoTiff(p, CoverageOptions());
             GDALAllRegister();
             GDALDatasetH dataset = GDALOpen(p.c_str(), GA_Update);
             GDALFillRaster(GDALGetRasterBand(dataset, 1), 7, 0);
             GDALClose(dataset);
         },
         "not NLCD land cover: "},
        {"coverage answer cut short", nlcd,
         [](auto& p) {
             fixtures::MakeNlcdGeoTiff(p, CoverageOptions());
             CutTo(p, 0.5);
         },
         "cut short or damaged: rows "},
        {"coverage answer of an eighth of the envelope", nlcd,
         [](auto& p) { fixtures::MakeNlcdGeoTiff(p, CoverageOptions(std::sqrt(1.0 / 8))); },
         "not the envelope asked for"},
        {"coverage answer 2000 km away", nlcd,
         [](auto& p) {
             fixtures::NlcdOptions options = CoverageOptions(0.1);
             options.west += 2'000'000;
             fixtures::MakeNlcdGeoTiff(p, options);
         },
         "not the envelope asked for"},
        {"coverage answer of one cell", nlcd,
         [](auto& p) {
             fixtures::NlcdOptions options = CoverageOptions();
             options.cellSize = 30.0 * options.width;
             options.width = options.height = 1;
             fixtures::MakeNlcdGeoTiff(p, options);
         },
         "not on the product's grid of 30 m cells"},
        {"coverage answer in another coordinate system", nlcd,
         [](auto& p) {
             fixtures::MakeNlcdGeoTiff(p, CoverageOptions(0.1));
             SetCrs(p, 3857);
         },
         "not in the product's coordinate system (EPSG:5070, CONUS Albers)"},
        {"coverage answer of land heights", nlcd, [](auto& p) { fixtures::MakeNedGeoTiff(p, {}); },
         "not a 1-band Byte raster"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.make(row.plan.fileName);
        const WorkerReport report = RunWorker(row.plan);
        if (row.reason.empty()) {
            EXPECT_TRUE(report.succeeded) << report.reason;
            EXPECT_TRUE(fs::exists(report.resultPaths.at(0)));
        } else {
            EXPECT_FALSE(report.succeeded);
            EXPECT_EQ(report.reason.rfind(row.reason, 0), 0u) << report.reason;
            EXPECT_FALSE(fs::exists(row.plan.resultPath));
        }
        fs::remove_all("COP90");
        fs::remove_all("NLCD_2021");
    }
}

} // namespace
