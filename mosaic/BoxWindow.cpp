/*
 * Turns a box in degrees into whole cells of the tiles' grid, in two steps that keep no state. The
 * box is first brought into the tiles' CRS as a window, then the window is laid over the grid.
 * Both steps hold the window as west, north, east, south, so the second can take what the first
 * wrote. Either returns false before it writes its output.
 */
#include "mosaic/BoxWindow.h"

#include "mosaic/ProductFrame.h"
#include "mosaic/RasterGrid.h"

#include <ogr_srs_api.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace mosaic_detail {

bool ProjectedWindow(OGRSpatialReferenceH tileSrs, const mosaic::MosaicOptions& options,
                     double window[4]) {
    // Without a CRS the box is taken as it stands, in degrees.
    if (!tileSrs || OSRIsGeographic(tileSrs)) {
        window[0] = options.west, window[1] = options.north;
        window[2] = options.east, window[3] = options.south;
        return true;
    }
    SrsPtr degrees(OSRNewSpatialReference(nullptr));
    // A clone, because the axis order set below would otherwise change the caller's CRS.
    SrsPtr target(OSRClone(tileSrs));
    if (OSRImportFromEPSG(degrees.get(), 4326) != OGRERR_NONE)
        return false;
    // By its own definition EPSG:4326 puts latitude first; this order makes x the longitude, as
    // the bounds are passed below.
    OSRSetAxisMappingStrategy(degrees.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(target.get(), OAMS_TRADITIONAL_GIS_ORDER);
    const TransformPtr transform(OCTNewCoordinateTransformation(degrees.get(), target.get()));
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Points along each edge as well as the corners: an edge of constant latitude bows in Albers.
    if (!transform ||
        !OCTTransformBounds(transform.get(), options.west, options.south, options.east,
                            options.north, &minX, &minY, &maxX, &maxY, 21))
        return false;
    // North comes before south here, so maxY goes second and minY last.
    window[0] = minX, window[1] = maxY, window[2] = maxX, window[3] = minY;
    return true;
}

bool CoveringCells(GDALDatasetH tiles, const double window[4], CellWindow& cells) {
    double gt[6];
    // Only a north-up grid passes: columns run east, rows run south and both rotation terms are
    // zero.
    if (GDALGetGeoTransform(tiles, gt) != CE_None || gt[1] <= 0 || gt[5] >= 0 || gt[2] != 0 ||
        gt[4] != 0)
        return false;
    // RasterGrid takes the cell height as a positive number, hence the sign change.
    const GridCells covering = CoveringCells(RasterGrid{gt[0], gt[3], gt[1], -gt[5]}, window);
    const long long width = GDALGetRasterXSize(tiles), height = GDALGetRasterYSize(tiles);
    const long long right = covering.firstColumn + covering.columns;
    const long long bottom = covering.firstRow + covering.rows;
    // With 100 columns in the raster, a window of 20 columns from -5 ends at 15 and passes, while
    // one starting at 100 lies outside. The INT_MAX tests keep the casts below from losing digits.
    if (covering.columns <= 0 || covering.rows <= 0 || right <= 0 ||
        covering.firstColumn >= width || bottom <= 0 || covering.firstRow >= height ||
        covering.columns > INT_MAX || covering.rows > INT_MAX ||
        std::llabs(covering.firstColumn) > INT_MAX || std::llabs(covering.firstRow) > INT_MAX)
        return false;
    cells.column = static_cast<int>(covering.firstColumn);
    cells.row = static_cast<int>(covering.firstRow);
    cells.width = static_cast<int>(covering.columns);
    cells.height = static_cast<int>(covering.rows);
    return true;
}

} // namespace mosaic_detail
