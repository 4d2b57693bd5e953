#pragma once
// GDAL leaves out every driver GDAL_SKIP names. Without its GTiff driver no GeoTIFF tile can be
// converted, checked or made into a raster, and every tile would fail as if its server had sent
// something else: the fetch is refused before it starts instead, naming the setting.

#include "planning/TilePlan.h"

#include <optional>
#include <string>
#include <vector>

namespace postprocess {

// Whether the download of `tile` is a GeoTIFF that GDAL may have to read.
bool ReadsGeoTiff(const planning::PlannedTile& tile);

// Why a fetch of `tiles` (and, with `mosaic`, a raster of the box) cannot be done with the
// environment's GDAL_SKIP; none when it can.
std::optional<std::string> GdalSkipProblem(const std::vector<const planning::PlannedTile*>& tiles,
                                           bool mosaic);

} // namespace postprocess
