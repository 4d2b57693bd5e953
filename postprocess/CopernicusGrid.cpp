/*
 * Decides whether a raster is the Copernicus tile that was planned. The frame must be north-up,
 * then cover the tile's one-degree square, then have the grid expected at that latitude; the first
 * failed test gives the message, and no value means the frame fits. Coverage comes before the
 * grid, so a raster of another place is reported as such.
 */
#include "postprocess/CopernicusGrid.h"

#include <cmath>
#include <cstdio>

namespace postprocess_detail {

namespace {

std::string Degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string CellCount(int columns, int rows) {
    return std::to_string(columns) + " x " + std::to_string(rows) + " cells";
}

} // namespace

TileShape CopernicusTileShape(DataType type, int lat) {
    const int rows = type == Cop90 ? 1200 : 3600;
    // Towards the poles a zone's cells are wider in longitude, 1, 1.5, 2, 3, 5 and 10 times,
    // counted from the tile's edge nearest the equator.
    const int fromEquator = lat >= 0 ? lat : -lat - 1;
    // In tenths, to keep 1.5 an integer; each division below is exact. Latitude -51 counts as 50
    // from the equator, so a Cop90 tile has 1200 * 10 / 15 = 800 columns, while -50 counts as 49
    // and keeps 1200.
    const int widening = fromEquator < 50   ? 10
                         : fromEquator < 60 ? 15
                         : fromEquator < 70 ? 20
                         : fromEquator < 80 ? 30
                         : fromEquator < 85 ? 50
                                            : 100;
    return {rows * 10 / widening, rows};
}

std::optional<std::string> CopernicusFrameProblem(const RasterFrame& frame,
                                                  const planning::PlannedTile& tile) {
    const double* t = frame.transform;
    if (!frame.georeferenced || t[2] != 0.0 || t[4] != 0.0 || t[1] <= 0.0 || t[5] >= 0.0)
        return "not a georeferenced north-up raster";
    const int lat = tile.lat, lon = tile.lon;
    const int columns = frame.columns, rows = frame.rows;
    const double west = t[0];
    const double north = t[3];
    const double east = t[0] + t[1] * columns;
    const double south = t[3] + t[5] * rows;
    // Each edge may be off by one cell, plus a little for rounding: with 1200 columns to the
    // degree, a raster starting half a cell west of the whole degree still passes.
    const double dx = t[1] + 1e-9, dy = -t[5] + 1e-9;
    if (std::abs(west - lon) > dx || std::abs(east - (lon + 1)) > dx ||
        std::abs(south - lat) > dy || std::abs(north - (lat + 1)) > dy)
        return "not this tile: the raster covers " + Degrees(west) + " to " + Degrees(east) +
               " E, " + Degrees(south) + " to " + Degrees(north) + " N";
    const TileShape shape = CopernicusTileShape(tile.dataType, lat);
    if (columns != shape.columns || rows != shape.rows)
        return "not the product's grid: " + CellCount(columns, rows) + ", not " +
               CellCount(shape.columns, shape.rows);
    return std::nullopt;
}

} // namespace postprocess_detail
