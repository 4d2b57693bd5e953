#pragma once
// Tiles that stay GeoTIFF: Copernicus DEM tiles and NLCD tiles from a coverage service. Each is
// checked with GDAL where it was downloaded and then published under its result path as it is,
// bytes unchanged (so a colour table and nodata stay as the server sent them).

#include <filesystem>
#include <optional>
#include <string>

namespace postprocess_detail {

// What is wrong with `path` as the Copernicus tile whose south-west corner is (lat, lon): not a
// GeoTIFF, not 1-band Float32, not georeferenced, or not the tile's own extent (each edge may
// lie up to one cell off, since the grid may be registered on cell centres). nullopt: a tile.
std::optional<std::string> CopernicusTileProblem(const std::string& path, int lat, int lon);

// What is wrong with `path` as a coverage service's answer: its XML exception (quoted), nothing
// at all, or a raster that is not 1-band Byte. nullopt: a tile.
std::optional<std::string> CoverageTileProblem(const std::string& path);

// Puts the file `source` at `destination` (creating its folder) under a hidden temporary name
// first, then renames it, so the name appears only complete; `source` stays. Returns what went
// wrong, nullopt when it is in place.
std::optional<std::string> PublishFileCopy(const std::string& source,
                                           const std::filesystem::path& destination);

// Writes `text` as `path` unless something is there already, atomically like PublishFileCopy.
std::optional<std::string> WriteFileOnce(const std::filesystem::path& path,
                                         const std::string& text);

} // namespace postprocess_detail
