#include "planning/ConusAlbers.h"
#include "planning/CoverageRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

namespace {

// The X and Y subsets a request names: xMin, yMin, xMax, yMax.
planning::AlbersEnvelope SubsetsOf(const std::string& url) {
    planning::AlbersEnvelope box{};
    const std::size_t x = url.find("subset=X("), y = url.find("subset=Y(");
    std::sscanf(url.c_str() + x, "subset=X(%lf,%lf)", &box.xMin, &box.xMax);
    std::sscanf(url.c_str() + y, "subset=Y(%lf,%lf)", &box.yMin, &box.yMax);
    return box;
}

// The parts of a box's tiles together cover the box's whole Albers envelope, as the whole
// tiles do: across a line between tiles the envelope's corners lie outside the envelope of each
// tile's part in degrees, and would be nodata.
TEST(CoverageRequest, ThePartsOfABoxCoverItsWholeEnvelope) {
    const std::string service = "https://127.0.0.1/wcs";
    const double west = -99.6, south = 37.2, east = -98.4, north = 38.9;
    const planning::AlbersEnvelope box = planning::ConusAlbersEnvelope(west, south, east, north);
    std::vector<planning::AlbersEnvelope> parts;
    for (const int lon : {-102, -99}) {
        const std::string tile = planning::CoverageTileUrl(service, 36, lon);
        const planning::AlbersEnvelope part =
            SubsetsOf(planning::CoveragePartUrl(tile, 36, lon, west, south, east, north));
        const planning::AlbersEnvelope whole = planning::CoverageTileEnvelope(36, lon);
        // Within the tile's own envelope, on its grid.
        EXPECT_GE(part.xMin, whole.xMin);
        EXPECT_LE(part.xMax, whole.xMax);
        EXPECT_GE(part.yMin, whole.yMin);
        EXPECT_LE(part.yMax, whole.yMax);
        EXPECT_EQ(std::fmod(part.xMin - 15, 30), 0);
        parts.push_back(part);
    }
    // Every cell centre of the box's envelope, along its edges, lies in some part.
    const auto held = [&](double x, double y) {
        return std::any_of(parts.begin(), parts.end(), [&](const planning::AlbersEnvelope& p) {
            return p.xMin <= x && x <= p.xMax && p.yMin <= y && y <= p.yMax;
        });
    };
    for (double x = box.xMin + 15; x < box.xMax; x += 30)
        for (const double y : {box.yMin + 15, box.yMax - 15})
            ASSERT_TRUE(held(x, y)) << x << "," << y;
    for (double y = box.yMin + 15; y < box.yMax; y += 30)
        for (const double x : {box.xMin + 15, box.xMax - 15})
            ASSERT_TRUE(held(x, y)) << x << "," << y;
}

} // namespace
