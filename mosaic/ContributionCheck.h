#pragma once
// The raster checked as a GIS user would after it is written: at a few points inside each
// tile's part of it, where the tile has a height (or a class), the raster must have one too,
// and the tile's very value where no other tile reaches. A tile that was dropped shows as
// nodata there, one placed wrong by a wrong value.

#include "mosaic/TileSurvey.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mosaic_detail {

struct ContributionRules {
    // Whether the box from (west, south) to (east, north) of the tiles' CRS lies whole among
    // the cells the raster keeps (an area's inside); empty: every cell is kept. Only points
    // whose cells it holds with a cell to spare are looked at: those outside an area are
    // nodata by design, and those on its edge are the cut's to decide.
    std::function<bool(double west, double south, double east, double north)> kept;
    // Whether the raster holds the tiles' very values where a tile alone covers it; false when
    // the heights moved to another datum or the cells were resampled.
    bool sameValues = true;
    // When the raster was warped from the tiles' grid onto another: the tiles' CRS and the
    // raster's horizontal CRS. A point of a tile is then looked at in the raster where it lies
    // there, and only where the tile holds data in every cell the resampling may have read for
    // it, so that a void or the tile's edge beside it makes no fault.
    OGRSpatialReferenceH tilesSrs = nullptr;
    OGRSpatialReferenceH rasterSrs = nullptr;
    // Then also the extent of the tiles' raster the warp read (west, south, east, north), the
    // box's cells: beyond it the raster is nodata whatever the tiles hold.
    std::array<double, 4> warpedExtent{};
};

// The first tile of `tiles` (as used to build `raster`) that left no cell where it has data, or
// another value where it alone covers the raster, and where; "" when every tile did its part. A
// raster that cannot be read says so.
std::string FirstTileWithoutCells(const std::filesystem::path& raster,
                                  const std::vector<SurveyedTile>& tiles,
                                  const ContributionRules& rules = {});

} // namespace mosaic_detail
