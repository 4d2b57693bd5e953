#pragma once
// What post-processing checks before it publishes a NED raster as a tile: a raster without
// georeferencing would be published with a cell size of 0, and one of another place under this
// tile's name; either way every later fetch would skip the tile as present.

#include "planning/TilePlan.h"

#include <optional>
#include <string>

// Why the GeoTIFF `fileName` is not `tile`'s raster, or nullopt: it must be georeferenced in
// geographic coordinates, north up with a non-zero cell size, and cover the tile's degree
// (USGS tiles reach 6 cells past each edge; up to 8 are allowed). nullopt as well when GDAL
// cannot open it as a GeoTIFF at all: the conversion says why.
std::optional<std::string> NedPlacementProblem(const std::string& fileName,
                                               const planning::PlannedTile& tile);
