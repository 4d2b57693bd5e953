#pragma once
// Tiles that stay GeoTIFF: Copernicus DEM tiles and NLCD tiles from a coverage service. Each is
// checked with GDAL where it was downloaded and then published under its result path as it is,
// bytes unchanged (so a colour table and nodata stay as the server sent them).

#include "planning/TilePlan.h"

#include <filesystem>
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

// What is wrong with `path` as a coverage service's answer for `tile`: its XML exception
// (quoted), nothing at all, a raster that is not 1-band Byte, not on the product's 30 m grid in
// EPSG:5070, not the envelope the request named (within a cell), or not readable whole.
// nullopt: a tile.
std::optional<std::string> CoverageTileProblem(const std::string& path,
                                               const planning::PlannedTile& tile);

// The columns and rows of a Copernicus tile of `type` whose south-west corner is at `lat`:
// 3600 rows for GLO-30 and 1200 for GLO-90, and the columns of its latitude zone.
struct TileShape {
    int columns = 0;
    int rows = 0;
};
TileShape CopernicusTileShape(DataType type, int lat);

// Puts the file `source` at `destination` (creating its folder) under a hidden temporary name
// first, then renames it, so the name appears only complete; `source` stays. Returns what went
// wrong, nullopt when it is in place.
std::optional<std::string> PublishFileCopy(const std::string& source,
                                           const std::filesystem::path& destination);

// Writes `text` as `path` unless something is there already, atomically like PublishFileCopy.
std::optional<std::string> WriteFileOnce(const std::filesystem::path& path,
                                         const std::string& text);

} // namespace postprocess_detail
