#include "planning/AreaPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace planning;

namespace {

// A square from (west, south) to (east, north), counter-clockwise.
Ring Square(double west, double south, double east, double north) {
    return {{west, south}, {east, south}, {east, north}, {west, north}};
}

// The codes of the tiles planned for `shape` over the box of its envelope.
std::vector<std::string> PlannedCodes(const AreaShape& shape, DataType type) {
    const GeoEnvelope e = shape.Envelope();
    const TileExtent extent = ComputeExtent(Area{e.north, e.south, e.west, e.east}, type);
    std::vector<std::string> codes;
    ForEachTileInArea(extent, type, "https://127.0.0.1/", &shape, [&](const PlannedTile& tile) {
        EXPECT_EQ(tile.index, static_cast<int>(codes.size()));
        codes.push_back(tile.code);
    });
    EXPECT_EQ(PlannedCount(extent, &shape), static_cast<int>(codes.size()));
    return codes;
}

// A box across the antimeridian, held past 180, plans the tiles on both sides of it, named as
// their products name them; an area there only those it touches.
TEST(AreaPlan, AcrossTheAntimeridian) {
    AreaShape box;
    box.polygons.push_back({{Square(178, -18, 182, -16)}});
    box.wholeBox = true;
    EXPECT_EQ(PlannedCodes(box, Srtm1),
              (std::vector<std::string>{"S18E178", "S17E178", "S18E179", "S17E179", "S18W180",
                                        "S17W180", "S18W179", "S17W179"}));
    AreaShape island; // across the line, beyond it only in its north
    island.polygons.push_back({{{{179.2, -17.9},
                                 {179.8, -17.9},
                                 {179.8, -16.8},
                                 {180.6, -16.8},
                                 {180.6, -16.2},
                                 {179.5, -16.2}}}});
    EXPECT_EQ(PlannedCodes(island, Srtm1),
              (std::vector<std::string>{"S18E179", "S17E179", "S17W180"}));
}

TEST(AreaPlan, OnlyTheTilesTheAreaTouches) {
    // A thin diagonal band from 36.3 N 106.5 W to 39.5 N 103.3 W: 16 tiles in its envelope,
    // 7 under it.
    AreaShape diagonal;
    diagonal.polygons.push_back(
        {{{{-106.5, 36.5}, {-106.3, 36.3}, {-103.3, 39.3}, {-103.5, 39.5}}}});
    EXPECT_EQ(PlannedCodes(diagonal, Srtm1),
              (std::vector<std::string>{"N36W107", "N36W106", "N37W106", "N37W105", "N38W105",
                                        "N38W104", "N39W104"}));

    // A ring 3 degrees wide with a hole of 1 x 1 degree exactly on the middle tile, whose edges
    // lie on the tile's: the tile in the hole is left out, its eight neighbours are planned.
    AreaShape ring;
    ring.polygons.push_back({{Square(10, 40, 13, 43), Square(11, 41, 12, 42)}});
    const auto ringCodes = PlannedCodes(ring, Srtm1);
    EXPECT_EQ(ringCodes.size(), 8u);
    EXPECT_EQ(std::count(ringCodes.begin(), ringCodes.end(), "N41E011"), 0);

    // A hole smaller than its tile leaves the tile planned.
    AreaShape pierced;
    pierced.polygons.push_back({{Square(10, 40, 11, 41), Square(10.2, 40.2, 10.8, 40.8)}});
    EXPECT_EQ(PlannedCodes(pierced, Srtm1), (std::vector<std::string>{"N40E010"}));

    // Two islands far apart: only their own tiles, not the sea between them.
    AreaShape islands;
    islands.polygons.push_back({{Square(-10.5, 50.2, -10.1, 50.6)}});
    islands.polygons.push_back({{Square(-6.5, 53.2, -6.1, 53.6)}});
    EXPECT_EQ(PlannedCodes(islands, Srtm1), (std::vector<std::string>{"N50W011", "N53W007"}));

    // The 3-degree land-cover tiles are judged by their own ground.
    EXPECT_EQ(PlannedCodes(diagonal, Nlcd2021),
              (std::vector<std::string>{"N36W108", "N36W105", "N39W105"}));
}

TEST(AreaPlan, TouchingAnEdgeOrACornerIsNotTouchingTheGround) {
    const GeoEnvelope tile{10, 40, 11, 41};
    const struct {
        const char* what;
        Ring outline;
        bool touches;
    } cases[] = {
        {"shares the east edge", Square(11, 40, 12, 41), false},
        {"shares part of the north edge", Square(10.2, 41, 10.8, 41.5), false},
        {"meets a corner", Square(11, 41, 12, 42), false},
        {"holds the tile", Square(9, 39, 12, 42), true},
        {"lies inside the tile", Square(10.4, 40.4, 10.6, 40.6), true},
        {"crosses one edge", Square(10.9, 40.4, 11.5, 40.6), true},
        {"a triangle whose corner just enters", {{11.1, 40.5}, {10.99, 40.5}, {11.1, 40.6}}, true},
        {"passes beside it", {{11.01, 39}, {12, 39}, {11.01, 42}}, false},
    };
    for (const auto& c : cases) {
        AreaShape shape;
        shape.polygons.push_back({{c.outline}});
        EXPECT_EQ(BoxTouchesArea(shape, tile), c.touches) << c.what;
    }
}

TEST(AreaPlan, WithoutAShapeEveryTileOfTheExtent) {
    const TileExtent extent = ComputeExtent(Area{40, 38, -106, -104}, Ned1);
    int count = 0;
    ForEachTileInArea(extent, Ned1, "https://127.0.0.1/", nullptr,
                      [&](const PlannedTile&) { ++count; });
    EXPECT_EQ(count, 4);
    EXPECT_EQ(PlannedCount(extent, nullptr), 4);
}

} // namespace
