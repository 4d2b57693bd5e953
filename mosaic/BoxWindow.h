#pragma once
// Where the box lies in the raster's own coordinates.

#include "mosaic/Mosaic.h"

#include <ogr_srs_api.h>

namespace mosaic_detail {

// The box as gdal_translate's -projwin takes it (west, north, east, south) in `srs`: the
// degrees themselves for a geographic CRS, else the envelope of the box's outline (points
// along each edge as well as the corners). False when it cannot be transformed.
bool ProjectedWindow(OGRSpatialReferenceH srs, const mosaic::MosaicOptions& options,
                     double window[4]);

} // namespace mosaic_detail
