#pragma once
// Tiles that stay GeoTIFF: Copernicus DEM tiles and NLCD tiles from a coverage service. Each is
// checked where it was downloaded (a Copernicus tile as published without GDAL first, see
// CopernicusTiff.h) and then published under its result path as it is, bytes unchanged (so a
// colour table and nodata stay as the server sent them; PublishFile.h).

#include "planning/TilePlan.h"

#include <optional>
#include <string>

namespace postprocess_detail {

// What is wrong with `path` as the Copernicus tile `tile` (its product and south-west corner):
// not a GeoTIFF, not 1-band Float32, not georeferenced, not the product's grid for the tile's
// latitude (its rows, and its columns, fewer towards the poles), not the tile's own extent (each
// edge may lie up to one cell off, since the grid may be registered on cell centres), or not
// readable whole. nullopt: a tile.
std::optional<std::string> CopernicusTileProblem(const std::string& path,
                                                 const planning::PlannedTile& tile);

// The same, given the verdict on the tile's blocks reached as it arrived (GeoTiffStream.h), which
// a tile as published then takes instead of reading its blocks again; unset: read from the file.
// Program side only.
std::optional<std::string>
CopernicusTileProblem(const std::string& path, const planning::PlannedTile& tile,
                      const std::optional<std::optional<std::string>>& blocksVerdict);

// What is wrong with `path` as a coverage service's answer for `tile`: its XML exception
// (quoted), nothing at all, a raster that is not 1-band Byte, not on the product's 30 m grid in
// EPSG:5070, not the envelope the request named (within a cell), or not readable whole.
// nullopt: a tile.
std::optional<std::string> CoverageTileProblem(const std::string& path,
                                               const planning::PlannedTile& tile);

} // namespace postprocess_detail
