/*
 * Checks how a box in degrees becomes an ordered list of tiles, and how each tile is named.
 * ComputeExtent widens the box to the product's grid and counts the tiles, then ForEachTile walks
 * that extent and hands each tile to a callback. The plan table compares both steps with expected
 * values, and further tests cover the whole world, the name functions and the fields a tile
 * carries. Tiles are placed by their south-west corner throughout, even where the product's name
 * is taken from another corner.
 */
#include "planning/TileExtent.h"
#include "planning/TileNames.h"
#include "planning/TilePlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace planning;

namespace {

// Runs the two steps as one. The same type goes to both, since the extent is already aligned to
// that product's grid. The callback copies each tile, so the list outlives the walk.
std::vector<PlannedTile> Plan(const Area& area, DataType type, const std::string& prefix = "p/") {
    std::vector<PlannedTile> tiles;
    ForEachTile(ComputeExtent(area, type), type, prefix,
                [&](const PlannedTile& tile) { tiles.push_back(tile); });
    return tiles;
}

// Keeps the plan's order, so that comparing the codes also checks the order of the walk.
std::vector<std::string> Codes(const std::vector<PlannedTile>& tiles) {
    std::vector<std::string> codes;
    for (const auto& tile : tiles)
        codes.push_back(tile.code);
    return codes;
}

struct PlanCase {
    // Becomes the suffix of the GoogleTest test name, so it has to be unique and hold no blanks or
    // punctuation.
    const char* name;
    Area area; // north, south, west, east
    DataType type;
    // The rows and columns count degrees, not tiles. For Nlcd2021, 37.2 to 40.5 widens to 36 to 42
    // and -105.5 to -101.1 widens to -108 to -99. That is 6 rows and 9 columns, but 2 x 3 = 6
    // planned tiles of three degrees.
    int lat0, lon0, rows, columns, planned;
    std::vector<std::string> codes; // in plan order
};

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, ExtentAndTilesInPlanOrder) {
    const PlanCase& c = GetParam();
    const TileExtent extent = ComputeExtent(c.area, c.type);
    // The south and west edges round down, not toward zero: a south of -1.5 gives -2 and a west of
    // -0.5 gives -1. Truncation would lose the tiles just south of the equator and just west of
    // the prime meridian.
    EXPECT_EQ(extent.lat0, c.lat0);
    EXPECT_EQ(extent.lon0, c.lon0);
    EXPECT_EQ(extent.rows, c.rows);
    EXPECT_EQ(extent.columns, c.columns);
    EXPECT_EQ(extent.plannedCount, c.planned);
    const auto tiles = Plan(c.area, c.type);
    // The count announced by the extent and the number of tiles visited are worked out separately
    // here, so they are checked against each other through the expected value.
    EXPECT_EQ(static_cast<int>(tiles.size()), c.planned);
    // The walk goes from south to north within a column, then on to the next column east: N36W108,
    // N39W108, N36W105.
    EXPECT_EQ(Codes(tiles), c.codes);
}

// Areas are {north, south, west, east}.
INSTANTIATE_TEST_SUITE_P(
    Boxes, PlanTable,
    ::testing::Values(
        PlanCase{"NlcdWidenedToTheThreeDegreeGrid",
                 {40.5, 37.2, -105.5, -101.1},
                 Nlcd2021,
                 36,
                 -108,
                 6,
                 9,
                 6,
                 {"N36W108", "N39W108", "N36W105", "N39W105", "N36W102", "N39W102"}},
        PlanCase{"SrtmAroundTheEquatorAndPrimeMeridian",
                 {1.2, -1.5, -0.5, 0.5},
                 Srtm1,
                 -2,
                 -1,
                 4,
                 2,
                 8,
                 {"S02W001", "S01W001", "N00W001", "N01W001", "S02E000", "S01E000", "N00E000",
                  "N01E000"}},
        PlanCase{"SrtmHalfDegreeEitherSideOfTheEquator",
                 {0.5, -0.5, 10, 11},
                 Srtm1,
                 -1,
                 10,
                 2,
                 1,
                 2,
                 {"S01E010", "N00E010"}},
        PlanCase{"Ned1NamedAfterTheNorthWestCorner",
                 {40, 38, -106, -104},
                 Ned1,
                 38,
                 -106,
                 2,
                 2,
                 4,
                 {"n39w106", "n40w106", "n39w105", "n40w105"}},
        PlanCase{"WholeDegreesGiveOneRow", {11, 10, 20, 21}, Srtm1, 10, 20, 1, 1, 1, {"N10E020"}},
        PlanCase{"FractionsInsideOneDegreeGiveOneRow",
                 {10.7, 10.2, 20.1, 20.9},
                 Srtm1,
                 10,
                 20,
                 1,
                 1,
                 1,
                 {"N10E020"}},
        // South of the equator the NED name comes from the corner at lat + 1 (s14 for the tile
        // from 15 S to 14 S; n00 for the one that touches the equator from the south).
        PlanCase{"Ned13SouthernHemisphere",
                 {0, -2, -171, -170},
                 Ned13,
                 -2,
                 -171,
                 2,
                 1,
                 2,
                 {"s01w171", "n00w171"}},
        PlanCase{"SrtmSouthEast",
                 {-33.5, -35, 150.5, 152},
                 Srtm1,
                 -35,
                 150,
                 2,
                 2,
                 4,
                 {"S35E150", "S34E150", "S35E151", "S34E151"}},
        PlanCase{"EasternmostColumnStartsAt179",
                 {1, 0, 177.5, 180},
                 Ned1,
                 0,
                 177,
                 1,
                 3,
                 3,
                 {"n01e177", "n01e178", "n01e179"}},
        PlanCase{"NlcdEasternmostColumn", {3, 0, 177, 180}, Nlcd2021, 0, 177, 3, 3, 1, {"N00E177"}},
        PlanCase{"NlcdAlreadyOnTheGrid",
                 {42, 39, -108, -105},
                 Nlcd2021,
                 39,
                 -108,
                 3,
                 3,
                 1,
                 {"N39W108"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The north and east edges are exclusive: latitudes -90 to 89 and longitudes -180 to 179 give 180
// x 360 = 64,800 tiles, with none starting at 90 or 180.
TEST(TilePlan, LargestBoxPlansEveryColumnFromMinus180To179) {
    const Area world{90, -90, -180, 180};
    const TileExtent extent = ComputeExtent(world, Srtm1);
    EXPECT_EQ(extent.plannedCount, 64'800);
    int count = 0;
    PlannedTile first, last;
    ForEachTile(extent, Srtm1, "p/", [&](const PlannedTile& tile) {
        // The post-increment counts each call and is zero only on the first, so one expression
        // serves both purposes.
        if (count++ == 0)
            first = tile;
        last = tile;
    });
    EXPECT_EQ(count, 64'800);
    EXPECT_EQ(first.code, "S90W180");
    EXPECT_EQ(last.code, "N89E179");
}

// The latitude and longitude are the tile's south-west corner, as in the plan, whatever corner the
// code is named after.
struct NameCase {
    DataType type;
    int lat, lon;
    const char* code;
    const char* fileName;
    const char* resultPath;
    const char* url; // under the prefix "https://h/"
};

// The NED codes use the north edge, latitude + 1: 38 gives n39, -15 gives s14 and -1 gives n00.
// NLCD longitudes are not padded, so -99 gives W99 where the other products write three digits.
// The result path can differ from the remote file: SRTM drops the archive's ending and keeps .hgt,
// and NED drops .tif because its result is a folder.
TEST(TileNames, EveryProductNamesItsFilesAndPlaces) {
    const NameCase cases[] = {
        {Srtm1, 38, -105, "N38W105", "N38W105.SRTMGL1.hgt.zip", "SRTM/N38W105.hgt",
         "https://h/N38W105.SRTMGL1.hgt.zip"},
        {Srtm1, -5, 7, "S05E007", "S05E007.SRTMGL1.hgt.zip", "SRTM/S05E007.hgt",
         "https://h/S05E007.SRTMGL1.hgt.zip"},
        {Ned1, 38, -105, "n39w105", "USGS_1_n39w105.tif", "NED_1/USGS_1_n39w105",
         "https://h/1/TIFF/current/n39w105/USGS_1_n39w105.tif"},
        {Ned13, 38, -105, "n39w105", "USGS_13_n39w105.tif", "NED_13/USGS_13_n39w105",
         "https://h/13/TIFF/current/n39w105/USGS_13_n39w105.tif"},
        {Ned1, -15, -171, "s14w171", "USGS_1_s14w171.tif", "NED_1/USGS_1_s14w171",
         "https://h/1/TIFF/current/s14w171/USGS_1_s14w171.tif"},
        {Ned13, -1, 5, "n00e005", "USGS_13_n00e005.tif", "NED_13/USGS_13_n00e005",
         "https://h/13/TIFF/current/n00e005/USGS_13_n00e005.tif"},
        {Nlcd2021, 36, -99, "N36W99", "NLCD2021_N36W99.ZIP", "NLCD_2021/NLCD2021_N36W99",
         "https://h/NLCD2021_N36W99.ZIP"},
        {Nlcd2021, 60, -165, "N60W165", "NLCD2021_N60W165.ZIP", "NLCD_2021/NLCD2021_N60W165",
         "https://h/NLCD2021_N60W165.ZIP"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TileCode(c.type, c.lat, c.lon), c.code);
        EXPECT_EQ(RemoteFileName(c.type, c.lat, c.lon), c.fileName);
        EXPECT_EQ(ResultPath(c.type, c.lat, c.lon), c.resultPath);
        EXPECT_EQ(TileUrl(c.type, "https://h/", c.lat, c.lon), c.url);
    }
}

TEST(TilePlan, EachTileCarriesItsPlaceInThePlanProductAndEstimate) {
    const TileExtent extent = ComputeExtent(Area{40, 38, -106, -104}, Ned13);
    std::vector<PlannedTile> tiles;
    ForEachTile(extent, Ned13, "https://h/", [&](const PlannedTile& t) { tiles.push_back(t); });
    // An ASSERT, because the loop below indexes four tiles and would read past the end of a
    // shorter list.
    ASSERT_EQ(tiles.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The index starts at 0 and follows the order of the walk, so it equals the tile's
        // position in the collected list.
        EXPECT_EQ(tiles[i].index, i);
        EXPECT_EQ(tiles[i].dataType, Ned13);
        EXPECT_EQ(tiles[i].estimate, 300'000'000);
    }
}

} // namespace
