#pragma once
// The raster of the box cut to an area read from a file: the cells outside the area's polygons
// (and inside their holes) become nodata, the others are the tiles' own.

#include "mosaic/BoxWindow.h"
#include "mosaic/GdalSupport.h"
#include "planning/AreaShape.h"

#include <functional>
#include <string>

namespace mosaic_detail {

// Replaces `tiles` by a virtual raster of exactly `cells` of their grid, on that same grid
// (nothing is resampled: each cell is the tile's cell at the same place), where a cell whose
// centre lies outside `area` holds nodata: the tiles' own, or, when they declare none, -32767
// for floating cells, -32768 for signed and 0 for unsigned integer ones. The new raster owns the
// old one. False when GDAL refuses, with `reason` set and `tiles` as they were.
[[nodiscard]] bool CutToArea(DatasetPtr& tiles, const CellWindow& cells,
                             const planning::AreaShape& area, std::string& reason);

// Whether the box from (west, south) to (east, north) of `srs` lies whole inside `area` (outside
// its holes), or, when the corners are one, that point: the cells the cut keeps are those whose
// centre it holds. The area is taken as the cut takes it, in its own CRS where it has one, its
// edges followed closely into `srs`. When it cannot be brought into `srs`, nothing is held.
std::function<bool(double west, double south, double east, double north)>
AreaHolds(const planning::AreaShape& area, OGRSpatialReferenceH srs);

} // namespace mosaic_detail
