#include "mosaic/AreaFile.h"
#include "mosaic/Mosaic.h"

#include "platform/Utf8Path.h"
#include "tests/mosaic/MosaicTesting.h"
#include "tests/support/DataTypeNames.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <memory>
#include <string>

namespace fs = std::filesystem;
using mosaic::ReadAreaFile;
using mosaic_testing::Raster;
using mosaic_testing::ReadRaster;

namespace {

// The geometry goes in as it is, so it has to be a complete JSON object; nothing is escaped or
// checked.
std::string FeatureCollection(const std::string& geometry) {
    return R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
           R"("geometry":)" +
           geometry + "}]}";
}

// A vector file written by GDAL itself: one polygon feature from `wkt` in `srs` (WKT or
// "EPSG:n"; empty for none).
void WriteVectorFile(const fs::path& path, const char* driverName, const std::string& wkt,
                     const std::string& srs) {
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName(driverName);
    ASSERT_NE(driver, nullptr) << driverName;
    GDALDatasetH dataset =
        GDALCreate(driver, platform::Utf8FromPath(path).c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(dataset, nullptr);
    OGRSpatialReferenceH reference = nullptr;
    if (!srs.empty()) {
        reference = OSRNewSpatialReference(nullptr);
        ASSERT_EQ(OSRSetFromUserInput(reference, srs.c_str()), OGRERR_NONE) << srs;
        OSRSetAxisMappingStrategy(reference, OAMS_TRADITIONAL_GIS_ORDER);
    }
    OGRLayerH layer = GDALDatasetCreateLayer(dataset, "area", reference, wkbUnknown, nullptr);
    ASSERT_NE(layer, nullptr);
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    char* text = const_cast<char*>(wkt.c_str());
    OGRGeometryH geometry = nullptr;
    ASSERT_EQ(OGR_G_CreateFromWkt(&text, reference, &geometry), OGRERR_NONE) << wkt;
    OGR_F_SetGeometryDirectly(feature, geometry);
    ASSERT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
    OGR_F_Destroy(feature);
    GDALClose(dataset);
    if (reference)
        OSRRelease(reference);
}

class AreaFileTest : public ::testing::Test {
protected:
    testing_support::Sandbox m_sandbox;
};

TEST_F(AreaFileTest, BadFilesAreRefusedWithTheirReason) {
    fixtures::WriteFileBytes("notes.txt", "38 N, 105 W, more or less\n");
    fixtures::WriteFileBytes(
        "points.geojson",
        FeatureCollection(R"({"type":"MultiPoint","coordinates":[[-105,38],[-104,39]]})"));
    fixtures::WriteFileBytes("line.kml",
                             R"(<?xml version="1.0" encoding="UTF-8"?>)"
                             R"(<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark>)"
                             R"(<LineString><coordinates>-105,38 -104,39</coordinates>)"
                             R"(</LineString></Placemark></kml>)");
    fixtures::WriteFileBytes("empty.geojson",
                             FeatureCollection(R"({"type":"Polygon","coordinates":[]})"));
    fixtures::WriteFileBytes(
        "polar.geojson",
        FeatureCollection(R"({"type":"Polygon","coordinates":[[[-170,80],[-50,80],[70,80],)"
                          R"([170,80],[-170,80]]]})"));
    const auto polygon = [](const char* ring) {
        return FeatureCollection(std::string(R"({"type":"Polygon","coordinates":[)") + ring + "]}");
    };
    fixtures::WriteFileBytes("bowtie.geojson",
                             polygon("[[-105,38],[-104,39],[-104,38],[-105,39],[-105,38]]"));
    fixtures::WriteFileBytes("nan.geojson", polygon("[[-105,38],[NaN,38],[-104,39],[-105,38]]"));
    // An infinite longitude is no crossing of the antimeridian.
    fixtures::WriteFileBytes("infinite.geojson",
                             polygon("[[-105,38],[Infinity,38],[-104,39],[-105,38]]"));
    fixtures::WriteFileBytes("hole-outside.geojson",
                             polygon("[[-105,38],[-104,38],[-104,39],[-105,39],[-105,38]],"
                                     "[[-103,38],[-102,38],[-102,39],[-103,39],[-103,38]]"));
    fixtures::WriteFileBytes(
        "overlapping.geojson",
        FeatureCollection(R"({"type":"MultiPolygon","coordinates":[)"
                          R"([[[-105,38],[-104,38],[-104,39],[-105,39],[-105,38]]],)"
                          R"([[[-104.5,38],[-103,38],[-103,39],[-104.5,39],[-104.5,38]]]]})"));
#ifndef _WIN32
    ASSERT_EQ(mkfifo("pipe.geojson", 0600), 0);
#endif
    // A shapefile whose .prj is a local site grid: no way to degrees.
    WriteVectorFile("site.shp", "ESRI Shapefile", "POLYGON ((0 0,100 0,100 100,0 0))", "");
    fixtures::WriteFileBytes("site.prj", R"(LOCAL_CS["site grid",UNIT["metre",1]])");

    const struct {
        const char* file;
        const char* reason; // a part of the problem
    } cases[] = {
        {"notes.txt", "is not a vector layer"},
        {"no-such-file.geojson", "is not a vector layer"},
        {"points.geojson", "holds no polygon"},
        {"line.kml", "holds no polygon"},
        {"empty.geojson", "empty geometry"},
        {"site.shp", "cannot be turned into degrees"},
        {"bowtie.geojson", "is not a valid polygon (Self-intersection at or near point"},
        {"nan.geojson", "not finite numbers"},
        {"infinite.geojson", "not finite numbers"},
        {"hole-outside.geojson", "is not a valid polygon (Hole lies outside shell"},
        {"overlapping.geojson", "has polygons that overlap"},
    // Read, a FIFO would wait for a writer until a signal came, a device for ever.
#ifndef _WIN32 // FIFOs and devices are POSIX's
        {"pipe.geojson", "is a FIFO, not a file"},
        {"/dev/zero", "is a device, not a file"},
#endif
        {"polar.geojson", "more than once around the earth"},
    };
    for (const auto& c : cases) {
        const mosaic::AreaFileResult result = ReadAreaFile(c.file);
        EXPECT_FALSE(result.Ok()) << c.file;
        EXPECT_NE(result.problem.find(c.reason), std::string::npos)
            << c.file << ": " << result.problem;
    }
}

TEST_F(AreaFileTest, PolygonsComeInDegreesWithTheirHoles) {
    // A square in UTM zone 13 (about 105 W) with a hole, in a GeoPackage; a multipolygon in KML.
    WriteVectorFile("utm.gpkg", "GPKG",
                    "POLYGON ((500000 4200000,520000 4200000,520000 4220000,500000 4220000,"
                    "500000 4200000),(505000 4205000,515000 4205000,515000 4215000,505000 "
                    "4215000,505000 4205000))",
                    "EPSG:32613");
    // Two separate triangles in one feature, already in degrees: both must survive, and their
    // coordinates must come through unchanged.
    WriteVectorFile("two.kml", "KML",
                    "MULTIPOLYGON (((-105.5 38.2,-105.1 38.2,-105.1 38.6,-105.5 38.2)),"
                    "((-104.5 39.2,-104.1 39.2,-104.1 39.6,-104.5 39.2)))",
                    "EPSG:4326");

    const mosaic::AreaFileResult utm = ReadAreaFile("utm.gpkg");
    ASSERT_TRUE(utm.Ok()) << utm.problem;
    ASSERT_EQ(utm.shape.polygons.size(), 1u);
    // The outer ring and the hole.
    EXPECT_EQ(utm.shape.polygons[0].rings.size(), 2u);
    const planning::GeoEnvelope e = utm.shape.Envelope();
    // 500000 m east is the zone's central meridian, 105 W; 4200000 m north is about 37.95 N.
    EXPECT_NEAR(e.west, -105.0, 1e-6);
    // From here 20 km north add about 0.18 degrees and 20 km east about 0.23 at this latitude,
    // which gives 38.12 and -104.77. The west edge is held to a much closer tolerance because it
    // lies on the central meridian, where the longitude is exact.
    EXPECT_NEAR(e.south, 37.94, 0.01);
    EXPECT_NEAR(e.east, -104.77, 0.01);
    EXPECT_NEAR(e.north, 38.12, 0.01);

    const mosaic::AreaFileResult kml = ReadAreaFile("two.kml");
    ASSERT_TRUE(kml.Ok()) << kml.problem;
    EXPECT_EQ(kml.shape.polygons.size(), 2u);
    // The first polygon ends at 38.6 and the second at 39.6, so this holds only if the envelope
    // spans both.
    EXPECT_NEAR(kml.shape.Envelope().north, 39.6, 1e-9);
}

// An area across the antimeridian, however a file writes it, comes as one piece that runs on
// past 180: with longitudes past 180, with a step across 180, split at 180 as GeoJSON asks.
TEST_F(AreaFileTest, AnAreaAcross180ComesAsOnePiecePast180) {
    const struct {
        const char* file;
        const char* geometry;
    } cases[] = {
        {"past.geojson", R"({"type":"Polygon","coordinates":[[[179,-17],[181,-17],[181,-16],)"
                         R"([179,-16],[179,-17]]]})"},
        {"wrapped.geojson", R"({"type":"Polygon","coordinates":[[[179,-17],[-179,-17],)"
                            R"([-179,-16],[179,-16],[179,-17]]]})"},
        {"split.geojson", R"({"type":"MultiPolygon","coordinates":[[[[179,-17],[180,-17],)"
                          R"([180,-16],[179,-16],[179,-17]]],[[[-180,-17],[-179,-17],)"
                          R"([-179,-16],[-180,-16],[-180,-17]]]]})"},
        {"before.geojson", R"({"type":"Polygon","coordinates":[[[-181,-17],[-179,-17],)"
                           R"([-179,-16],[-181,-16],[-181,-17]]]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fixtures::WriteFileBytes(c.file, FeatureCollection(c.geometry));
        const mosaic::AreaFileResult result = ReadAreaFile(c.file);
        ASSERT_TRUE(result.Ok()) << result.problem;
        const planning::GeoEnvelope e = result.shape.Envelope();
        EXPECT_EQ(e.west, 179);
        EXPECT_EQ(e.east, 181);
        EXPECT_EQ(e.south, -17);
        EXPECT_EQ(e.north, -16);
        EXPECT_FALSE(result.shape.wholeBox);
    }
}

// The area the cut tests use: a diamond whose corners touch the middle of each edge of the box
// (so its envelope is the box), with a square hole in the middle.
std::shared_ptr<const planning::AreaShape> DiamondWithHole(const mosaic_testing::Box& box) {
    const double midLon = (box.west + box.east) / 2, midLat = (box.south + box.north) / 2;
    // These are half the hole's sides: it takes a fifth of the box each way. Its corners lie at
    // 0.2 + 0.2 = 0.4 of the way to the diamond's edge, so the rings do not touch.
    const double holeLon = (box.east - box.west) / 10, holeLat = (box.north - box.south) / 10;
    auto shape = std::make_shared<planning::AreaShape>();
    shape->polygons.push_back(
        {{{{midLon, box.south}, {box.east, midLat}, {midLon, box.north}, {box.west, midLat}},
          {{midLon - holeLon, midLat - holeLat},
           {midLon + holeLon, midLat - holeLat},
           {midLon + holeLon, midLat + holeLat},
           {midLon - holeLon, midLat + holeLat}}}});
    return shape;
}

// Writes the first polygon only, outer ring and holes. std::to_string keeps six decimals, an error
// far below the 1e-4 degrees that the cut test leaves out around the outline.
std::string Wkt(const planning::AreaShape& shape) {
    std::string wkt = "POLYGON (";
    for (std::size_t r = 0; r < shape.polygons[0].rings.size(); ++r) {
        const planning::Ring& ring = shape.polygons[0].rings[r];
        wkt += r ? ",(" : "(";
        // The rings here do not repeat their first point, but WKT wants them closed. The loop
        // therefore runs one step past the end and the remainder leads back to point 0: four
        // corners give five points.
        for (std::size_t i = 0; i <= ring.size(); ++i)
            wkt += (i ? "," : "") + std::to_string(ring[i % ring.size()].lon) + " " +
                   std::to_string(ring[i % ring.size()].lat);
        wkt += ")";
    }
    return wkt + ")";
}

class AreaCutTest : public ::testing::TestWithParam<DataType> {
protected:
    testing_support::Sandbox m_sandbox;
};

// The raster of an area is the raster of its envelope with every cell whose centre lies outside
// the area (or in its hole) nodata; the cells inside are untouched.
TEST_P(AreaCutTest, CellsOutsideTheAreaAreNodata) {
    const DataType type = GetParam();
    const mosaic_testing::Tiles tiles = mosaic_testing::MakeTiles(type);
    const auto area = DiamondWithHole(tiles.box);
    mosaic::MosaicOptions options;
    options.product = type;
    options.south = tiles.box.south, options.north = tiles.box.north;
    options.west = tiles.box.west, options.east = tiles.box.east;
    options.tiles = tiles.results;
    options.output = "whole.tif";
    // Built while no area is set, so this is the uncut raster that the cut one is measured
    // against.
    ASSERT_TRUE(mosaic::BuildMosaic(options).Ok());
    options.area = area;
    options.output = "area.tif";
    const mosaic::MosaicResult cut = mosaic::BuildMosaic(options);
    ASSERT_TRUE(cut.Ok()) << cut.reason;
    // The area is still set and only the extension differs, so the refusal concerns an area
    // combined with a VRT.
    options.output = "area.vrt";
    EXPECT_EQ(mosaic::BuildMosaic(options).reason, mosaic::kAreaNeedsTiffText);

    const Raster whole = ReadRaster("whole.tif");
    const Raster raster = ReadRaster("area.tif");
    ASSERT_EQ(raster.width, whole.width);
    ASSERT_EQ(raster.height, whole.height);
    // With the same size and geotransform, one index means the same cell in both rasters, which
    // the loop below depends on.
    EXPECT_EQ(raster.transform, whole.transform);
    ASSERT_TRUE(raster.hasNodata);

    // Each cell's centre, taken to degrees, tested against the area by GDAL's own geometry.
    OGRSpatialReferenceH cellSrs = OSRNewSpatialReference(raster.srs.c_str());
    OGRSpatialReferenceH degrees = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(degrees, 4326);
    OSRSetAxisMappingStrategy(cellSrs, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(degrees, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH toDegrees = OCTNewCoordinateTransformation(cellSrs, degrees);
    ASSERT_NE(toDegrees, nullptr);
    std::string wkt = Wkt(*area);
    char* text = wkt.data();
    OGRGeometryH polygon = nullptr;
    ASSERT_EQ(OGR_G_CreateFromWkt(&text, nullptr, &polygon), OGRERR_NONE);
    // The distance from a point inside a polygon to that polygon is zero. Only the boundary, the
    // hole's ring included, gives the distance to the outline from either side.
    OGRGeometryH boundary = OGR_G_Boundary(polygon);
    int inside = 0, outside = 0;
    const auto& gt = raster.transform;
    // Every third row and column: enough to see each shape, cheap enough under the sanitizers.
    for (int row = 0; row < raster.height; row += 3) {
        for (int column = 0; column < raster.width; column += 3) {
            // Half a cell is added to reach the centre. The transformation then overwrites x and y
            // in place with longitude and latitude.
            double x = gt[0] + (column + 0.5) * gt[1], y = gt[3] + (row + 0.5) * gt[5];
            ASSERT_TRUE(OCTTransform(toDegrees, 1, &x, &y, nullptr));
            OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
            OGR_G_SetPoint_2D(point, 0, x, y);
            // Centres within a hair of the outline may fall either way of it.
            const bool nearEdge = OGR_G_Distance(point, boundary) < 1e-4;
            // False for a point in the hole as well, so the hole's cells are expected to be nodata
            // like those beyond the diamond.
            const bool held = OGR_G_Contains(polygon, point);
            OGR_G_DestroyGeometry(point);
            if (nearEdge)
                continue;
            const std::size_t i = static_cast<std::size_t>(row) * raster.width + column;
            if (held) {
                ++inside;
                ASSERT_EQ(raster.cells[i], whole.cells[i]) << column << "," << row;
            } else {
                ++outside;
                ASSERT_EQ(raster.cells[i], raster.nodata) << column << "," << row;
            }
        }
    }
    // Guards against passing with hardly a cell compared. About one cell in nine is visited, so a
    // fortieth of the raster is some 22% of the visits. The diamond takes half the box and the
    // hole 0.04 of it, so about 46% should lie inside.
    EXPECT_GT(inside, raster.width * raster.height / 40);
    EXPECT_GT(outside, raster.width * raster.height / 40);
    OGR_G_DestroyGeometry(boundary);
    OGR_G_DestroyGeometry(polygon);
    OCTDestroyCoordinateTransformation(toDegrees);
    OSRDestroySpatialReference(cellSrs);
    OSRDestroySpatialReference(degrees);
}

// An area in Albers (EPSG:5070) is cut with its edges straight in Albers, as gdalwarp -cutline
// cuts the raster with the same file; edges straight in degrees would leave cells along every
// long edge on the wrong side.
TEST(AreaOwnCrsTest, AnAlbersAreaIsCutAsGdalwarpCutlineCutsIt) {
    testing_support::Sandbox sandbox;
    const mosaic_testing::Tiles tiles = mosaic_testing::MakeTiles(Srtm1);
    const std::array<double, 2> corners[] = {mosaic_testing::AlbersPoint(-104.26, 38.64),
                                             mosaic_testing::AlbersPoint(-103.53, 38.66),
                                             mosaic_testing::AlbersPoint(-103.9, 39.40)};
    std::string wkt = "POLYGON ((";
    for (int i = 0; i <= 3; ++i)
        wkt += (i ? "," : "") + std::to_string(corners[i % 3][0]) + " " +
               std::to_string(corners[i % 3][1]);
    WriteVectorFile("albers.gpkg", "GPKG", wkt + "))", "EPSG:5070");

    const mosaic::AreaFileResult area = ReadAreaFile("albers.gpkg");
    ASSERT_TRUE(area.Ok()) << area.problem;
    EXPECT_FALSE(area.shape.ownGeometryWkt.empty());
    mosaic::MosaicOptions options = mosaic_testing::OptionsFor(Srtm1, tiles, "degrees.tif");
    ASSERT_TRUE(mosaic::BuildMosaic(options).Ok());
    fixtures::RunProgram({"gdalwarp", "-q", "-cutline", "albers.gpkg", "degrees.tif", "peer.tif"});
    // On the peer's grid: the whole raster of the box, cut.
    options.area = std::make_shared<planning::AreaShape>(area.shape);
    options.output = "area.tif";
    const mosaic::MosaicResult cut = mosaic::BuildMosaic(options);
    ASSERT_TRUE(cut.Ok()) << cut.reason;
    const Raster peer = ReadRaster("peer.tif");
    // gdalwarp works its cell size out anew, different in the last bits.
    mosaic_testing::ExpectSameRaster(ReadRaster("area.tif"), peer, 1e-15);

    // The same area straight in degrees would not do.
    auto inDegrees = std::make_shared<planning::AreaShape>(area.shape);
    inDegrees->ownGeometryWkt.clear();
    options.area = inDegrees;
    options.output = "degrees-cut.tif";
    ASSERT_TRUE(mosaic::BuildMosaic(options).Ok());
    const Raster degreesCut = ReadRaster("degrees-cut.tif");
    std::size_t differing = 0;
    for (std::size_t i = 0; i < peer.cells.size(); ++i)
        differing += degreesCut.cells[i] != peer.cells[i];
    EXPECT_GT(differing, 0u);
}

// The three products cover three kinds of input: SRTM heights, converted GridFloat tiles and land
// cover in Albers metres.
INSTANTIATE_TEST_SUITE_P(Products, AreaCutTest, ::testing::Values(Srtm1, Ned1, Nlcd2021),
                         [](const auto& info) {
                             return testing_support::DataTypeName(info.param);
                         });

} // namespace
