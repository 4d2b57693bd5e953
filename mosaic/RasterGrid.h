#pragma once
// The grid the raster of the box is laid on: the finest tile's, in the product's CRS, and the
// cells of it that the box takes.

#include "mosaic/BoxWindow.h"
#include "mosaic/TileSurvey.h"

#include <vector>

namespace mosaic_detail {

struct RasterGrid {
    double originX = 0; // a line of the grid
    double originY = 0;
    double cellX = 0; // > 0
    double cellY = 0; // > 0, northing grows up

    // Whether `tile` lies on this grid cell for cell.
    bool Holds(const SurveyedTile& tile) const;
};

// Whether `tile` (in the product's CRS) reaches into `window` (west, north, east, south).
bool Reaches(const SurveyedTile& tile, const double window[4]);

// The grid of the tile with the finest cells among those in the product's CRS that reach into
// `window` (west, north, east, south), or among all of them when none does (the first on a
// tie): a box north of 50 N alone keeps its tiles' own cells. False when no tile is in the
// product's CRS.
bool FinestGrid(const std::vector<SurveyedTile>& tiles, const double window[4], RasterGrid& grid);

// The cells of `grid` whose centres lie within west..east, south..north.
struct GridCells {
    long long firstColumn = 0; // counted from the grid's origin
    long long firstRow = 0;    // counted down from the grid's origin
    long long columns = 0;
    long long rows = 0;
};
GridCells CellsWithCentresIn(const RasterGrid& grid, double west, double south, double east,
                             double north);

// The cells of `grid` that cover `window` (west, north, east, south as ProjectedWindow gives):
// every cell the window touches; an edge on a cell boundary (to rounding) takes no cell beyond.
GridCells CoveringCells(const RasterGrid& grid, const double window[4]);

// The extent of `cells` of `grid`: west, south, east, north.
std::array<double, 4> ExtentOf(const RasterGrid& grid, const GridCells& cells);

} // namespace mosaic_detail
