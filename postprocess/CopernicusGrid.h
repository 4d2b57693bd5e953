#pragma once
// Where a Copernicus tile must lie and how many cells it has: the part of its check that needs
// only the raster's size and geotransform, shared by the GDAL check and the one without GDAL so
// that both decide alike and say it in the same words.

#include "planning/TilePlan.h"

#include <optional>
#include <string>

namespace postprocess_detail {

// The columns and rows of a Copernicus tile of `type` whose south-west corner is at `lat`:
// 3600 rows for GLO-30 and 1200 for GLO-90, and the columns of its latitude zone.
struct TileShape {
    int columns = 0;
    int rows = 0;
};
TileShape CopernicusTileShape(DataType type, int lat);

// A raster's size and placement as GDAL states it: the geotransform of its cells' corners (a
// grid registered on cell centres already shifted by half a cell), and whether it has one and a
// coordinate system at all.
struct RasterFrame {
    int columns = 0;
    int rows = 0;
    double transform[6] = {0, 1, 0, 0, 0, 1};
    bool georeferenced = false;
};

// What is wrong with `frame` as the Copernicus tile `tile`: not georeferenced north-up, not the
// tile's own extent (each edge may lie up to one cell off, since the grid may be registered on
// cell centres), or not the product's grid for the tile's latitude. nullopt: it is the tile's.
std::optional<std::string> CopernicusFrameProblem(const RasterFrame& frame,
                                                  const planning::PlannedTile& tile);

} // namespace postprocess_detail
