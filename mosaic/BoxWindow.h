#pragma once
// Where the box lies in the tiles' own coordinates.

#include "mosaic/Mosaic.h"

#include <gdal.h>

namespace mosaic_detail {

// The box as gdal_translate's -projwin takes it (west, north, east, south) in the CRS of
// `tiles`: the degrees themselves for a geographic CRS, else the envelope of the box's outline
// (points along each edge as well as the corners). False when it cannot be transformed.
bool ProjectedWindow(GDALDatasetH tiles, const mosaic::MosaicOptions& options, double window[4]);

// Whether `window` (as above) shares any area with the extent of `tiles`.
bool Overlaps(GDALDatasetH tiles, const double window[4]);

} // namespace mosaic_detail
