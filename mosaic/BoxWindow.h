#pragma once
// Where the box lies in the raster's own coordinates.

#include "mosaic/Mosaic.h"

#include <gdal.h>
#include <ogr_srs_api.h>

namespace mosaic_detail {

// The box as gdal_translate's -projwin takes it (west, north, east, south) in `srs`: the
// degrees themselves for a geographic CRS, else the envelope of the box's outline (points
// along each edge as well as the corners). False when it cannot be transformed.
bool ProjectedWindow(OGRSpatialReferenceH srs, const mosaic::MosaicOptions& options,
                     double window[4]);
// The cells of the grid of `tiles` that cover `window` (as above, in the CRS of `tiles`), counted
// as `tiles` counts them: the same cells CoveringCells takes on a RasterGrid. They may reach past
// the extent of `tiles`; false when none of them lies inside it, or the grid is rotated.
struct CellWindow {
    int column = 0;
    int row = 0;
    int width = 0;
    int height = 0;
};
bool CoveringCells(GDALDatasetH tiles, const double window[4], CellWindow& cells);

} // namespace mosaic_detail
