#include "planning/ConusAlbers.h"
#include "planning/CoverageRequest.h"

#include <gtest/gtest.h>

#include <string>

using namespace planning;

// Reference values from a full projection library (EPSG:4269 to EPSG:5070).
TEST(ConusAlbers, MatchesTheReferenceProjection) {
    const struct {
        double lon, lat, x, y;
    } cases[] = {
        {-96, 23, 0.0, 0.0},
        {-96, 39, 0.0, 1774910.1136},
        {-99, 36, -267973.3833, 1442967.5892},
        {-120, 45, -1869811.8920, 2683087.8653},
        {-70, 30, 2474806.5441, 1110041.7399},
    };
    for (const auto& c : cases) {
        const AlbersPoint p = ConusAlbers(c.lon, c.lat);
        EXPECT_NEAR(p.x, c.x, 0.01) << c.lon << " " << c.lat;
        EXPECT_NEAR(p.y, c.y, 0.01) << c.lon << " " << c.lat;
    }
}

// The envelope holds the whole tile, on the 30 m grid, including the south edge's dip at the
// central meridian (lower than either corner), which corners alone would cut off.
TEST(ConusAlbers, EnvelopeHoldsTheCurvedEdgesOnTheCellGrid) {
    const AlbersEnvelope box = ConusAlbersEnvelope(-99, 36, -93, 39);
    EXPECT_LT(ConusAlbers(-96, 36).y, ConusAlbers(-99, 36).y);
    EXPECT_LE(box.yMin, ConusAlbers(-96, 36).y);
    EXPECT_GE(box.yMax, ConusAlbers(-99, 39).y);
    EXPECT_LE(box.xMin, ConusAlbers(-99, 36).x);
    for (double edge : {box.xMin, box.yMin, box.xMax, box.yMax})
        EXPECT_EQ(static_cast<long long>(edge - 15) % 30, 0) << edge;
    EXPECT_LT(box.xMax - box.xMin, 600'000);
}

TEST(CoverageRequest, AddsOnlyWhatTheServiceQueryLacks) {
    const std::string plain = CoverageTileUrl("https://m.test/wcs", 36, -99);
    EXPECT_EQ(plain.rfind("https://m.test/wcs?service=WCS&version=2.0.1&request=GetCoverage&"
                          "coverageId=NLCD_2021_Land_Cover_L48&format=image/geotiff&subset=X(",
                          0),
              0u)
        << plain;
    EXPECT_NE(plain.find(")&subset=Y("), std::string::npos);
    const std::string own = CoverageTileUrl("https://m.test/wcs?CoverageId=Mine&", 36, -99);
    EXPECT_EQ(own.find("coverageId=NLCD"), std::string::npos) << own;
    EXPECT_EQ(own.rfind("https://m.test/wcs?CoverageId=Mine&service=WCS&", 0), 0u) << own;
}
