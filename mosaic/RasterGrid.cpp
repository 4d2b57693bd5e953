/*
 * Does the arithmetic between coordinates and cells of a north-up grid. Dividing a distance from
 * the origin by the cell size counts columns eastward and rows southward. One tile's geotransform
 * becomes the grid, windows or footprints are turned into ranges of cells, and `ExtentOf` turns
 * such a range back into coordinates. A small tolerance absorbs rounding wherever a position is
 * tested against a line.
 */
#include "mosaic/RasterGrid.h"

#include <cmath>

namespace mosaic_detail {

namespace {

// A millionth of a cell is rounding of degrees or metres, not a cell of its own.
constexpr double Rounding = 1e-6;

// With origin 15 and cell 30, 105 is 3 cells away and on a line, while 100 is 2.83 cells away and
// is not.
bool OnLine(double coordinate, double origin, double cell) {
    const double cells = (coordinate - origin) / cell;
    return std::fabs(cells - std::round(cells)) < Rounding;
}

bool SameCell(double a, double b) {
    return std::fabs(a - b) < Rounding * b;
}

} // namespace

bool RasterGrid::Holds(const SurveyedTile& tile) const {
    return SameCell(tile.transform[1], cellX) && SameCell(-tile.transform[5], cellY) &&
           OnLine(tile.transform[0], originX, cellX) && OnLine(tile.transform[3], originY, cellY);
}

// The comparisons are strict, so a tile that merely shares an edge with the window does not reach
// it. The window has north at index 1 and south at index 3.
bool Reaches(const SurveyedTile& tile, const double window[4]) {
    return tile.West() < window[2] && tile.East() > window[0] && tile.South() < window[1] &&
           tile.North() > window[3];
}

bool FinestGrid(const std::vector<SurveyedTile>& tiles, const double window[4], RasterGrid& grid) {
    const SurveyedTile* finest = nullptr;
    // The second pass, over tiles anywhere, runs only when the first found none in the window.
    for (const bool inWindow : {true, false}) {
        for (const SurveyedTile& tile : tiles) {
            // Cells are compared by area. The factor makes a later tile win only when it is finer
            // by more than rounding, so the first stays on a tie.
            if (tile.productCrs && (!inWindow || Reaches(tile, window)) &&
                (!finest || tile.transform[1] * -tile.transform[5] <
                                finest->transform[1] * -finest->transform[5] * (1 - Rounding)))
                finest = &tile;
        }
        if (finest)
            break;
    }
    if (!finest)
        return false;
    // The origin is that tile's north-west corner, so cells west or north of it have negative
    // numbers.
    grid = {finest->transform[0], finest->transform[3], finest->transform[1],
            -finest->transform[5]};
    return true;
}

GridCells CellsWithCentresIn(const RasterGrid& grid, double west, double south, double east,
                             double north) {
    GridCells cells;
    // The centre of column i lies i + 0.5 cells from the origin. With origin 0 and cell 30, west
    // 40 and east 130 give ceil(0.83) = 1 and floor(3.83) = 3: three columns, centres 45, 75 and
    // 105. The tolerance widens the range, so a centre on the edge counts.
    const double first = std::ceil((west - grid.originX) / grid.cellX - 0.5 - Rounding);
    const double last = std::floor((east - grid.originX) / grid.cellX - 0.5 + Rounding);
    const double top = std::ceil((grid.originY - north) / grid.cellY - 0.5 - Rounding);
    const double bottom = std::floor((grid.originY - south) / grid.cellY - 0.5 + Rounding);
    cells.firstColumn = static_cast<long long>(first);
    cells.firstRow = static_cast<long long>(top);
    // An empty range would come out zero or negative, and is held at zero.
    cells.columns = std::max(0ll, static_cast<long long>(last - first) + 1);
    cells.rows = std::max(0ll, static_cast<long long>(bottom - top) + 1);
    return cells;
}

GridCells CoveringCells(const RasterGrid& grid, const double window[4]) {
    GridCells cells;
    // Here the tolerance narrows the range. With origin 0 and cell 30, 40 to 130 gives columns 1
    // up to 5, four in all, but an east edge of 120.00001 still ends at 4.
    const double first = std::floor((window[0] - grid.originX) / grid.cellX + Rounding);
    const double last = std::ceil((window[2] - grid.originX) / grid.cellX - Rounding);
    const double top = std::floor((grid.originY - window[1]) / grid.cellY + Rounding);
    const double bottom = std::ceil((grid.originY - window[3]) / grid.cellY - Rounding);
    cells.firstColumn = static_cast<long long>(first);
    cells.firstRow = static_cast<long long>(top);
    cells.columns = std::max(0ll, static_cast<long long>(last - first));
    cells.rows = std::max(0ll, static_cast<long long>(bottom - top));
    return cells;
}

std::array<double, 4> ExtentOf(const RasterGrid& grid, const GridCells& cells) {
    const double west = grid.originX + cells.firstColumn * grid.cellX;
    const double north = grid.originY - cells.firstRow * grid.cellY;
    return {west, north - cells.rows * grid.cellY, west + cells.columns * grid.cellX, north};
}

} // namespace mosaic_detail
