// The check a raster of the box passes before it is put in place, on rasters GDAL's own
// commands make from two tiles whose cells encode their position: whole, with a tile dropped or
// moved by a cell, and warped onto UTM 13N, whole, without a tile, beside a void and in part.

#include "mosaic/ContributionCheck.h"

#include "tests/mosaic/MosaicTesting.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using mosaic_detail::ContributionRules;
using mosaic_detail::FirstTileWithoutCells;
using mosaic_detail::SurveyedTile;

namespace {

constexpr double kCell = 1.0 / 120;
constexpr int kCells = 120;
constexpr double kNodata = -32768;

std::string Number(double value) {
    char text[64];
    CPLsnprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A 1 x 1 degree tile of 30" cells in degrees, from `west` down from 39 N.
SurveyedTile WriteTile(const std::string& name, double west) {
    mosaic_testing::TileLayout layout;
    layout.west = west;
    layout.north = 39;
    layout.cellX = layout.cellY = kCell;
    layout.width = layout.height = kCells;
    layout.crs = "EPSG:4326";
    layout.hasNodata = true;
    layout.nodata = kNodata;
    mosaic_testing::WriteTile(name, layout);
    SurveyedTile tile;
    tile.path = tile.onDisk = name;
    tile.name = name;
    tile.transform = {west, kCell, 0, 39, 0, -kCell};
    tile.width = tile.height = kCells;
    tile.hasNodata = true;
    tile.nodata = kNodata;
    return tile;
}

// Voids over the middle of a tile, every other cell like a chessboard's: each height there has
// voids on all four sides, which a warp may take instead of it.
void VoidsAroundTheMiddle(const std::string& name) {
    GDALAllRegister();
    GDALDatasetH tile = GDALOpen(name.c_str(), GA_Update);
    ASSERT_NE(tile, nullptr);
    GDALRasterBandH band = GDALGetRasterBand(tile, 1);
    for (int row = 40; row < 80; ++row)
        for (int column = 40 + row % 2; column < 80; column += 2) {
            double value = kNodata;
            ASSERT_EQ(
                GDALRasterIO(band, GF_Write, column, row, 1, 1, &value, 1, 1, GDT_Float64, 0, 0),
                CE_None);
        }
    GDALClose(tile);
}

// gdalwarp of `sources` onto the degree grid of the two tiles, or onto UTM 13N cells of
// `utmCell` metres by `method`.
void Warp(const std::vector<std::string>& sources, const std::string& output, double utmCell = 0,
          const std::string& method = "near") {
    std::vector<std::string> command{"gdalwarp", "-q", "-overwrite", "-r", method};
    if (utmCell > 0) {
        for (const std::string& argument : {std::string("-t_srs"), std::string("EPSG:32613"),
                                            std::string("-tr"), Number(utmCell), Number(utmCell)})
            command.push_back(argument);
    } else {
        for (const std::string& argument :
             {std::string("-te"), std::string("-105"), std::string("38"), std::string("-103"),
              std::string("39"), std::string("-tr"), Number(kCell), Number(kCell)})
            command.push_back(argument);
    }
    command.insert(command.end(), sources.begin(), sources.end());
    command.push_back(output);
    fixtures::RunProgram(command);
}

class ContributionCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        tiles = {WriteTile("west.tif", -105), WriteTile("east.tif", -104)};
        degrees.reset(OSRNewSpatialReference(nullptr));
        utm.reset(OSRNewSpatialReference(nullptr));
        ASSERT_EQ(OSRImportFromEPSG(degrees.get(), 4326), OGRERR_NONE);
        ASSERT_EQ(OSRImportFromEPSG(utm.get(), 32613), OGRERR_NONE);
    }
    ContributionRules Warped() const {
        ContributionRules rules;
        rules.sameValues = false;
        rules.tilesSrs = degrees.get();
        rules.rasterSrs = utm.get();
        rules.warpedExtent = {-105, 38, -103, 39};
        return rules;
    }

    testing_support::Sandbox sandbox;
    std::vector<SurveyedTile> tiles;
    mosaic_detail::SrsPtr degrees, utm;
};

TEST_F(ContributionCheckTest, ADroppedOrMovedTileIsNamedOnTheTilesGridAndWarped) {
    // The east tile's cells, placed a cell east of where they belong.
    fs::copy_file("east.tif", "east-moved.tif");
    GDALDatasetH moved = GDALOpen("east-moved.tif", GA_Update);
    ASSERT_NE(moved, nullptr);
    double shifted[6] = {-104 + kCell, kCell, 0, 39, 0, -kCell};
    GDALSetGeoTransform(moved, shifted);
    GDALClose(moved);
    Warp({"west.tif", "east.tif"}, "both.tif");
    Warp({"west.tif"}, "west-only.tif");
    Warp({"west.tif", "east-moved.tif"}, "moved.tif");
    Warp({"both.tif"}, "utm.tif", 250, "bilinear");
    Warp({"west-only.tif"}, "utm-west-only.tif", 250, "bilinear");
    // Cells larger than the tiles': the kernel reads many of their cells for each of its own.
    Warp({"both.tif"}, "utm-coarse.tif", 4000, "cubic");
    Warp({"west-only.tif"}, "utm-coarse-west-only.tif", 4000, "cubic");

    ContributionRules eastLeftOut;
    eastLeftOut.kept = [](double west, double, double, double) { return west < -104; };
    ContributionRules warpedEastLeftOut = Warped();
    warpedEastLeftOut.kept = eastLeftOut.kept;
    struct Case {
        const char* raster;
        ContributionRules rules;
        const char* problem; // what the answer begins with; "" when every tile did its part
    };
    const Case cases[] = {
        {"both.tif", {}, ""},
        {"west-only.tif", {}, "the tile east.tif left no cells in it"},
        {"moved.tif", {}, "the tile east.tif is not in its place in it"},
        {"west-only.tif", eastLeftOut, ""}, // outside the area, nodata by design
        {"utm.tif", Warped(), ""},
        {"utm-west-only.tif", Warped(), "the tile east.tif left no cells in it"},
        {"utm-west-only.tif", warpedEastLeftOut, ""},
        {"utm-coarse.tif", Warped(), ""},
        {"utm-coarse-west-only.tif", Warped(), "the tile east.tif left no cells in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raster);
        const std::string answer = FirstTileWithoutCells(c.raster, tiles, c.rules);
        EXPECT_EQ(answer.substr(0, std::string(c.problem).size()), c.problem) << answer;
        if (!*c.problem) {
            EXPECT_EQ(answer, "");
        }
    }
}

// Where a tile's own cell has a height but the cells a warp takes for the raster's cell there
// are voids, the raster holds nodata by right: no fault. The same raster on the tiles' own grid
// keeps the height, and is looked at cell for cell.
TEST_F(ContributionCheckTest, AVoidBesideThePointsReadMakesNoFault) {
    VoidsAroundTheMiddle("east.tif");
    Warp({"west.tif", "east.tif"}, "both.tif");
    Warp({"both.tif"}, "utm.tif", 2000, "near");
    EXPECT_EQ(FirstTileWithoutCells("both.tif", tiles), "");
    EXPECT_EQ(FirstTileWithoutCells("utm.tif", tiles, Warped()), "");
}

// A raster warped onto a grid that takes in part of the tiles (another raster's, as --like
// gives it) is looked at where it lies; a tile beside it has nothing to show.
TEST_F(ContributionCheckTest, ARasterOverPartOfTheTilesIsLookedAtWhereItLies) {
    Warp({"west.tif", "east.tif"}, "both.tif");
    Warp({"west.tif"}, "west-only.tif");
    // About 104.3 W to 103.6 W, 38.2 N to 38.8 N: across the line between the tiles.
    for (const char* source : {"both.tif", "west-only.tif"})
        fixtures::RunProgram({"gdalwarp", "-q", "-t_srs", "EPSG:32613", "-te", "560000", "4230000",
                              "620000", "4300000", "-tr", "100", "100", "-r", "bilinear", source,
                              std::string("part-") + source});
    EXPECT_EQ(FirstTileWithoutCells("part-both.tif", tiles, Warped()), "");
    const std::string answer = FirstTileWithoutCells("part-west-only.tif", tiles, Warped());
    EXPECT_EQ(answer.substr(0, 37), "the tile east.tif left no cells in it") << answer;
    // Beside the raster, a tile has nothing to show.
    fixtures::RunProgram({"gdalwarp", "-q", "-t_srs", "EPSG:32613", "-te", "600000", "4230000",
                          "620000", "4300000", "-tr", "100", "100", "-r", "bilinear",
                          "west-only.tif", "east-part.tif"});
    EXPECT_NE(FirstTileWithoutCells("east-part.tif", tiles, Warped()), "");
    fixtures::RunProgram({"gdalwarp", "-q", "-t_srs", "EPSG:32613", "-te", "510000", "4230000",
                          "540000", "4300000", "-tr", "100", "100", "-r", "bilinear",
                          "west-only.tif", "west-part.tif"});
    EXPECT_EQ(FirstTileWithoutCells("west-part.tif", tiles, Warped()), "");
}

} // namespace
