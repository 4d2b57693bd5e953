#pragma once
// Where the box lies in the tiles' own coordinates.

#include "mosaic/Mosaic.h"

#include <gdal.h>

namespace mosaic_detail {

// The box as gdal_translate's -projwin takes it (west, north, east, south) in the CRS of
// `tiles`: the degrees themselves for a geographic CRS, else the envelope of the box's outline
// (points along each edge as well as the corners). False when it cannot be transformed.
bool ProjectedWindow(GDALDatasetH tiles, const mosaic::MosaicOptions& options, double window[4]);

// The cells of the grid of `tiles` that cover `window` (as above): from the cell that holds
// the west edge to the one that holds the east edge, and likewise north to south. An edge that
// lies on a cell boundary (to rounding) takes no cell beyond it. The cells may reach past the
// extent of `tiles`; false when none of them lies inside it.
struct CellWindow {
    int column = 0;
    int row = 0;
    int width = 0;
    int height = 0;
};
bool CoveringCells(GDALDatasetH tiles, const double window[4], CellWindow& cells);

} // namespace mosaic_detail
