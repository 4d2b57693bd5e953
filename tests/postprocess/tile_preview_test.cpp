#include "postprocess/TilePreview.h"
#include "tests/support/HostProgram.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// GDALClose also writes out what is still buffered, so a created file is complete once its Dataset
// is gone; MakePlane relies on that when it returns only the path.
struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

// A one-degree Float32 tile at 40 N whose height is `rise` metres per cell eastward, with
// nodata in its north-west corner.
std::string MakePlane(const testing_support::Sandbox& sandbox, const char* name, double rise) {
    GDALAllRegister();
    const std::string path = (sandbox.Root() / name).string();
    constexpr int kSide = 60;
    Dataset dataset(GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kSide, kSide, 1,
                               GDT_Float32, nullptr));
    // Sixty cells of 1/60 degree span 105 W to 104 W and 41 N to 40 N; the last step is negative
    // because rows run southward.
    double transform[6] = {-105, 1.0 / kSide, 0, 41, 0, -1.0 / kSide};
    GDALSetGeoTransform(dataset.get(), transform);
    GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
    GDALSetRasterNoDataValue(band, -9999);
    std::vector<float> cells(kSide * kSide);
    // The falling plane passes close to the nodata value without hitting it: with a rise of -600,
    // x = 20 gives -10000, not -9999.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            cells[y * kSide + x] = static_cast<float>(2000 + rise * x);
    // Two by two cells, because in a 30-pixel picture of 60 cells that block lies under the first
    // pixel, which is then wholly nodata.
    for (int i : {0, 1, kSide, kSide + 1})
        cells[i] = -9999;
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, kSide, kSide, cells.data(), kSide, kSide,
                           GDT_Float32, 0, 0),
              CE_None);
    return path;
}

// Averages the red byte of opaque pixels only, so the nodata corner does not darken the mean; -1,
// which no shade can equal, means that no pixel was opaque.
int MeanShade(const TilePreview& picture) {
    long sum = 0, count = 0;
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        if (picture.rgba[i + 3] == 255) {
            sum += picture.rgba[i];
            ++count;
        }
    return count ? static_cast<int>(sum / count) : -1;
}

// Lit from the north-west as hillshades are: a slope facing west is brighter than flat ground,
// one facing east darker; nodata stays transparent and the picture keeps to its size.
TEST(TilePreviewTest, ElevationIsShadedFromTheNorthWest) {
    testing_support::Sandbox sandbox;
    const TilePreview flat = MakeTilePreview(MakePlane(sandbox, "flat.tif", 0), 30);
    const TilePreview west = MakeTilePreview(MakePlane(sandbox, "west.tif", 600), 30);
    const TilePreview east = MakeTilePreview(MakePlane(sandbox, "east.tif", -600), 30);
    for (const TilePreview* picture : {&flat, &west, &east}) {
        ASSERT_TRUE(picture->problem.empty()) << picture->problem;
        EXPECT_EQ(picture->width, 30);
        EXPECT_EQ(picture->height, 30);
        EXPECT_EQ(picture->rgba[3], 0) << "the nodata corner";
    }
    // Full brightness times the cosine: 255 * 0.7071 = 180.3.
    EXPECT_NEAR(MeanShade(flat), 180, 2) << "cos 45 degrees of the light's height";
    EXPECT_GT(MeanShade(west), MeanShade(flat) + 20);
    EXPECT_LT(MeanShade(east), MeanShade(flat) - 20);

    const TilePreview missing = MakeTilePreview((sandbox.Root() / "none.tif").string(), 30);
    EXPECT_TRUE(missing.Empty());
    EXPECT_FALSE(missing.problem.empty());
}

// Terrain, not a plane: a mountain, a ridge and a valley at real heights on a 30 m grid, in
// metres (UTM zone 13N), written by GDAL.
std::string MakeRelief(const testing_support::Sandbox& sandbox, int side) {
    GDALAllRegister();
    const std::string path = (sandbox.Root() / "relief.tif").string();
    Dataset dataset(GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), side, side, 1,
                               GDT_Float32, nullptr));
    constexpr double kCell = 30;
    double transform[6] = {480000, kCell, 0, 4400000, 0, -kCell};
    GDALSetGeoTransform(dataset.get(), transform);
    OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(utm, 32613);
    GDALSetSpatialRef(dataset.get(), utm);
    OSRDestroySpatialReference(utm);
    std::vector<float> cells(static_cast<std::size_t>(side) * side);
    const double extent = side * kCell;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double e = x * kCell, n = y * kCell; // metres from the north-west corner
            const double mountain =
                1400 * std::exp(-(std::pow(e - 0.35 * extent, 2) + std::pow(n - 0.4 * extent, 2)) /
                                (2 * std::pow(0.12 * extent, 2)));
            // A ridge running from south-west to north-east, and a valley from north to south.
            const double across = (e - n) / std::sqrt(2.0) - 0.1 * extent;
            const double ridge = 500 * std::exp(-std::pow(across / (0.05 * extent), 2));
            const double valley =
                -350 * std::exp(-std::pow((e - 0.75 * extent) / (0.06 * extent), 2));
            cells[static_cast<std::size_t>(y) * side + x] =
                static_cast<float>(1600 + mountain + ridge + valley + 0.02 * n);
        }
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset.get(), 1), GF_Write, 0, 0, side, side,
                           cells.data(), side, side, GDT_Float32, 0, 0),
              CE_None);
    return path;
}

// The picture of real relief is the hillshade a GIS user knows: gdaldem's, lit the same way
// (315 degrees, 45 degrees up, Horn's slope), cell for cell.
TEST(TilePreviewTest, TheHillshadeOfReliefIsGdaldemsCellForCell) {
    testing_support::Sandbox sandbox;
    constexpr int kSide = 200;
    const std::string relief = MakeRelief(sandbox, kSide);
    const TilePreview picture = MakeTilePreview(relief, kSide);
    ASSERT_TRUE(picture.problem.empty()) << picture.problem;
    ASSERT_EQ(picture.width, kSide);

    const std::string shaded = (sandbox.Root() / "gdaldem.tif").string();
    fixtures::RunProgram({"gdaldem", "hillshade", "-q", "-az", "315", "-alt", "45",
                          testing_support::HostPath(relief), testing_support::HostPath(shaded)});
    Dataset reference(GDALOpen(shaded.c_str(), GA_ReadOnly));
    ASSERT_NE(reference, nullptr);
    std::vector<unsigned char> expected(static_cast<std::size_t>(kSide) * kSide);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(reference.get(), 1), GF_Read, 0, 0, kSide, kSide,
                           expected.data(), kSide, kSide, GDT_Byte, 0, 0),
              CE_None);
    int compared = 0, largest = 0, darkest = 255, brightest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == 0)
            continue; // gdaldem leaves the edge cells without a value
        ++compared;
        const int shade = picture.rgba[i * 4];
        // gdaldem maps light 0..1 to 1..255, the picture to 0..255.
        largest = std::max(largest, std::abs(shade - expected[i]));
        darkest = std::min(darkest, shade);
        brightest = std::max(brightest, shade);
    }
    EXPECT_GT(compared, (kSide - 2) * (kSide - 2) - 1);
    EXPECT_LE(largest, 3);
    EXPECT_LT(darkest, 100) << "slopes facing away from the light are dark";
    EXPECT_GT(brightest, 230) << "slopes facing it are bright";
}

// Land cover is no relief: each cell shows its class's own colour from the tile's table.
TEST(TilePreviewTest, LandCoverShowsTheColoursOfItsClasses) {
    testing_support::Sandbox sandbox;
    const auto tiff = sandbox.Root() / "nlcd.tif";
    fixtures::NlcdOptions options;
    fixtures::MakeNlcdGeoTiff(tiff, options);
    // Asking for the raster's own width gives one pixel per cell, so pixel i can be compared with
    // code i below.
    const TilePreview picture = MakeTilePreview(tiff.string(), options.width);
    ASSERT_EQ(picture.width, options.width);

    Dataset dataset(GDALOpen(tiff.string().c_str(), GA_ReadOnly));
    GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
    std::vector<unsigned char> codes(static_cast<std::size_t>(options.width) * options.height);
    ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, options.width, options.height, codes.data(),
                           options.width, options.height, GDT_Byte, 0, 0),
              CE_None);
    GDALColorTableH table = GDALGetRasterColorTable(band);
    int transparent = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::uint8_t* rgba = &picture.rgba[i * 4];
        if (codes[i] == options.nodata) {
            EXPECT_EQ(rgba[3], 0) << i;
            ++transparent;
            continue;
        }
        const GDALColorEntry* entry = GDALGetColorEntry(table, codes[i]);
        EXPECT_EQ(rgba[0], entry->c1) << i;
        EXPECT_EQ(rgba[1], entry->c2) << i;
        EXPECT_EQ(rgba[2], entry->c3) << i;
        EXPECT_EQ(rgba[3], 255) << i;
    }
    // Fails if the fixture held no nodata, since the transparency check above would then never
    // have run.
    EXPECT_GT(transparent, 0) << "the fixture's nodata corner";
}

} // namespace
