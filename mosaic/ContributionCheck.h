#pragma once
// The raster checked as a GIS user would after it is written: at a few points inside each
// tile's part of it, where the tile has a height (or a class), the raster must have one too,
// and the tile's very value where no other tile reaches. A tile that was dropped shows as
// nodata there, one placed wrong by a wrong value.

#include "mosaic/TileSurvey.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mosaic_detail {

// The first tile of `tiles` (as used to build `raster`) that left no cell where it has data, or
// another value where it alone covers the raster, and where; "" when every tile did its part. A
// raster that cannot be read says so. With `kept`, only cells whose centre it holds are looked at:
// those outside an area are nodata by design. Without `sameValues` (heights moved to another
// datum), only where the tile has data and the raster none counts.
std::string FirstTileWithoutCells(const std::filesystem::path& raster,
                                  const std::vector<SurveyedTile>& tiles,
                                  const std::function<bool(double x, double y)>& kept = {},
                                  bool sameValues = true);

} // namespace mosaic_detail
