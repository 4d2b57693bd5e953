// NLCD through a coverage service, from start to end: kestrune-fetch against the WCS test
// server, which cuts its answers out of a synthetic Albers raster of class codes made here.

#include "platform/Utf8Path.h"
#include "tests/integration/CliRunner.h"
#include "tests/integration/CoverageScenario.h"
#include "tests/integration/FetchScenario.h"

#include <gdal.h>
#include <ogr_srs_api.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace integration;

namespace {

namespace fs = std::filesystem;

// GDALDatasetH is a plain void pointer, so it fits unique_ptr<void>. unique_ptr doesn't call its
// deleter on null, so a failed open never reaches GDALClose.
struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

// The drivers must be registered before GDALOpen can recognise a format; registering them again on
// a later call does no harm. A file that cannot be opened gives an empty Dataset, which the caller
// has to check.
Dataset Open(const fs::path& path) {
    GDALAllRegister();
    return Dataset(GDALOpen(platform::Utf8FromPath(path).c_str(), GA_ReadOnly));
}

// Reads band 1 whole, one byte per cell, top row first, so the cell at column x of row y is at y *
// width + x. A failed read returns an empty vector, which callers detect by its size.
std::vector<unsigned char> Codes(GDALDatasetH dataset) {
    const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
    // Widening before the multiplication keeps the product from overflowing int on a large raster.
    std::vector<unsigned char> codes(static_cast<std::size_t>(width) * height);
    if (GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, width, height, codes.data(),
                     width, height, GDT_Byte, 0, 0) != CE_None)
        codes.clear();
    return codes;
}

// The tile's outline, 3 x 3 degrees from (lat, lon), in EPSG:5070 metres as PROJ projects it.
std::vector<std::pair<double, double>> AlbersOutline(int lat, int lon) {
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH albers = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(wgs84, 4326);
    OSRImportFromEPSG(albers, 5070);
    // EPSG:4326 puts latitude first by definition. The traditional order makes x the longitude and
    // y the latitude, as the points below supply them; without it the two would be swapped.
    OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(albers, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(wgs84, albers);
    std::vector<std::pair<double, double>> outline;
    // Parallels become curves in Albers, so the four corners alone would miss how far an edge
    // bulges. The 31 steps of 0.1 degree put a point on each of the four edges, 124 in all, with
    // the corners repeated.
    for (int i = 0; i <= 30; ++i) {
        const double t = 3.0 * i / 30;
        for (auto [x, y] : {std::pair{lon + t, lat + 0.0}, std::pair{lon + t, lat + 3.0},
                            std::pair{lon + 0.0, lat + t}, std::pair{lon + 3.0, lat + t}}) {
            // x and y are copies that the transform overwrites with metres; a point that cannot be
            // projected is left out.
            if (OCTTransform(transform, 1, &x, &y, nullptr))
                outline.emplace_back(x, y);
        }
    }
    OCTDestroyCoordinateTransformation(transform);
    OSRDestroySpatialReference(albers);
    OSRDestroySpatialReference(wgs84);
    return outline;
}

class CoverageFetchTest : public ::testing::Test {
protected:
    CoverageFetchTest()
        : coverage(MakeServiceCoverage(sandbox.Root() / "coverage.tif")),
          service(coverage, kCoverageId, sandbox.Root() / "wcs") {}

    // The latitudes are fixed, so a case chooses its tile by longitude alone. The output folder
    // and the CA file are relative to the sandbox root, which the tests pass to CliProcess and
    // which Out() builds on.
    std::vector<std::string> Args(const char* west, const char* east,
                                  const std::string& source) const {
        return {"--north=38",
                "--south=37",
                std::string("--west=") + west,
                std::string("--east=") + east,
                "--type=nlcd2021",
                "--output=out",
                "--source=" + source,
                "--ca-file=wcs/ca.pem",
                "--quiet"};
    }
    fs::path Out() const { return sandbox.Root() / "out"; }

    // Members are built in this order: the sandbox must exist before the raster is written into
    // it, and the raster's path before the server takes it. Destruction runs in reverse, so the
    // server goes first.
    testing_support::Sandbox sandbox;
    fs::path coverage;
    testing_support::WcsTestServer service;
};

// The tile is the service's own cells: no code changed, none moved, the colour table and nodata
// kept, and the whole 3 x 3 degrees inside it.
TEST_F(CoverageFetchTest, ATileIsTheServicesCellsOverTheWholeTile) {
    // The box is one degree wide, but the tile fetched is the 3 degree one around it: 36 to 39
    // north and 99 to 96 west, named by its south-west corner.
    CliProcess cli(Args("-98", "-97", service.Url(kServicePath)), sandbox.Root());
    ASSERT_EQ(cli.Wait(), 0) << cli.Err() << cli.Out();
    EXPECT_EQ(cli.Out(), "");
    EXPECT_EQ(cli.Err(), "");

    const std::vector<std::string> targets = service.Targets();
    // This has to be an ASSERT, since targets[0] is read next.
    ASSERT_EQ(targets.size(), 1u);
    // rfind from position 0 succeeds only when the text is a prefix, so the subset's numbers after
    // "X(" are left open.
    EXPECT_EQ(targets[0].rfind(std::string(kServicePath) +
                                   "?service=WCS&version=2.0.1&request="
                                   "GetCoverage&coverageId=" +
                                   kCoverageId + "&format=image/geotiff&subset=X(",
                               0),
              0u)
        << targets[0];

    const fs::path tile = Out() / "NLCD_2021/NLCD2021_N36W99/NLCD2021_N36W99.tif";
    const Dataset result = Open(tile);
    const Dataset source = Open(coverage);
    ASSERT_TRUE(result) << tile;
    ASSERT_TRUE(source);
    ASSERT_EQ(GDALGetRasterCount(result.get()), 1);
    GDALRasterBandH band = GDALGetRasterBand(result.get(), 1);
    EXPECT_EQ(GDALGetRasterDataType(band), GDT_Byte);
    int hasNodata = 0;
    // The value alone proves little, because GDAL also returns a number for a band without nodata;
    // hasNodata tells the two apart.
    EXPECT_EQ(GDALGetRasterNoDataValue(band, &hasNodata), 250.0);
    EXPECT_TRUE(hasNodata);
    GDALColorTableH colours = GDALGetRasterColorTable(band);
    ASSERT_NE(colours, nullptr);
    const GDALColorEntry* water = GDALGetColorEntry(colours, 11);
    ASSERT_NE(water, nullptr);
    EXPECT_EQ((std::vector<short>{water->c1, water->c2, water->c3}),
              (std::vector<short>{70, 107, 159}));

    double r[6], s[6];
    ASSERT_EQ(GDALGetGeoTransform(result.get(), r), CE_None);
    ASSERT_EQ(GDALGetGeoTransform(source.get(), s), CE_None);
    EXPECT_EQ(r[1], s[1]);
    EXPECT_EQ(r[5], s[5]);
    // The tile's origin counted in source cells. With 30 m cells, an origin 3000 m east and 3000 m
    // south gives column 3000 / 30 = 100 and row -3000 / -30 = 100, as the row step s[5] is
    // negative.
    const double column = (r[0] - s[0]) / s[1], row = (r[3] - s[3]) / s[5];
    // Both offsets must be whole numbers, because the comparison below casts them to indices and a
    // fraction would be cut off silently.
    ASSERT_EQ(column, std::round(column)) << "the tile is not on the service's grid";
    ASSERT_EQ(row, std::round(row)) << "the tile is not on the service's grid";
    const int width = GDALGetRasterXSize(result.get()), height = GDALGetRasterYSize(result.get());
    const int sourceWidth = GDALGetRasterXSize(source.get());
    const std::vector<unsigned char> got = Codes(result.get()), all = Codes(source.get());
    // Guards the loop: Codes returns nothing after a failed read, and got would then be indexed
    // past its end.
    ASSERT_EQ(got.size(), static_cast<std::size_t>(width) * height);
    // Counting gives one failure with a total instead of a message for every differing cell.
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += got[static_cast<std::size_t>(y) * width + x] !=
                         all[static_cast<std::size_t>(y + row) * sourceWidth +
                             static_cast<std::size_t>(x + column)];
    EXPECT_EQ(differing, 0);

    const double west = r[0], north = r[3], east = r[0] + r[1] * width,
                 south = r[3] + r[5] * height;
    // The increment comes last in the condition, so it runs only for points outside, and first
    // keeps the earliest of them.
    int outside = 0;
    std::string first;
    for (const auto& [x, y] : AlbersOutline(36, -99))
        if ((x < west || x > east || y < south || y > north) && outside++ == 0)
            first = std::to_string(x) + ", " + std::to_string(y);
    EXPECT_EQ(outside, 0) << "the tile's outline leaves the raster " << west << ".." << east << ", "
                          << south << ".." << north << " first at " << first;
}

// A refusal is a failure whose reason quotes the service, whether it comes with status 200 (a
// tile the coverage does not reach) or with an error status (a wrong coverage id), and never
// "not on the server": a fetch with a mistyped service must not end as if all were well.
TEST_F(CoverageFetchTest, ARefusalIsAFailureThatQuotesTheService) {
    const struct {
        const char* west;
        const char* east;
        std::string source;
        // The whole of standard error, newline included, not just a part of it.
        std::string line;
    } cases[] = {
        {"-104", "-103", service.Url(kServicePath),
         "N36W105  processing failed: the coverage service answered: \"Requested subset does "
         "not intersect the coverage <NLCD_2021_Land_Cover_L48>\"\n"},
        {"-98", "-97", service.Url(std::string(kServicePath) + "?coverageId=NLCD_2019"),
         "N36W99  transfer failed: the coverage service answered: \"Could not find coverage "
         "'NLCD_2019'\" (HTTP 404)\n"},
    };
    // Both cases share one sandbox and server, so anything the first leaves in the output folder
    // would also fail the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        CliProcess cli(Args(c.west, c.east, c.source), sandbox.Root());
        EXPECT_EQ(cli.Wait(), 1) << cli.Err();
        // Despite its name, this holds standard error, where the refusal is reported.
        const std::string out = cli.Err();
        EXPECT_EQ(out, c.line);
        // Not even the product's folder may appear after a refusal.
        EXPECT_FALSE(fs::exists(Out() / "NLCD_2021")) << out;
        EXPECT_TRUE(LeftoverDownloads(Out()).empty());
    }
}

} // namespace
