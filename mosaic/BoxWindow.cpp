#include "mosaic/BoxWindow.h"

#include <ogr_srs_api.h>

#include <climits>
#include <cmath>
#include <memory>

namespace mosaic_detail {

namespace {

struct OgrSrsFree {
    void operator()(OGRSpatialReferenceH srs) const { OSRDestroySpatialReference(srs); }
};
struct OgrTransformFree {
    void operator()(OGRCoordinateTransformationH transform) const {
        OCTDestroyCoordinateTransformation(transform);
    }
};

} // namespace

bool ProjectedWindow(GDALDatasetH tiles, const mosaic::MosaicOptions& options, double window[4]) {
    const OGRSpatialReferenceH tileSrs = GDALGetSpatialRef(tiles);
    if (!tileSrs || OSRIsGeographic(tileSrs)) {
        window[0] = options.west, window[1] = options.north;
        window[2] = options.east, window[3] = options.south;
        return true;
    }
    std::unique_ptr<void, OgrSrsFree> degrees(OSRNewSpatialReference(nullptr));
    std::unique_ptr<void, OgrSrsFree> target(OSRClone(tileSrs));
    if (OSRImportFromEPSG(degrees.get(), 4326) != OGRERR_NONE)
        return false;
    OSRSetAxisMappingStrategy(degrees.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(target.get(), OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<void, OgrTransformFree> transform(
        OCTNewCoordinateTransformation(degrees.get(), target.get()));
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Points along each edge as well as the corners: an edge of constant latitude bows in Albers.
    if (!transform ||
        !OCTTransformBounds(transform.get(), options.west, options.south, options.east,
                            options.north, &minX, &minY, &maxX, &maxY, 21))
        return false;
    window[0] = minX, window[1] = maxY, window[2] = maxX, window[3] = minY;
    return true;
}

bool CoveringCells(GDALDatasetH tiles, const double window[4], CellWindow& cells) {
    double gt[6];
    if (GDALGetGeoTransform(tiles, gt) != CE_None || gt[1] <= 0 || gt[5] >= 0 || gt[2] != 0 ||
        gt[4] != 0)
        return false;
    // A millionth of a cell is rounding of the box's degrees, not a cell the user asked for.
    constexpr double Rounding = 1e-6;
    const double first = std::floor((window[0] - gt[0]) / gt[1] + Rounding);
    const double last = std::ceil((window[2] - gt[0]) / gt[1] - Rounding);
    const double top = std::floor((window[1] - gt[3]) / gt[5] + Rounding);
    const double bottom = std::ceil((window[3] - gt[3]) / gt[5] - Rounding);
    const double width = GDALGetRasterXSize(tiles), height = GDALGetRasterYSize(tiles);
    if (!(last > first && bottom > top) || last <= 0 || first >= width || bottom <= 0 ||
        top >= height || last - first > INT_MAX || bottom - top > INT_MAX ||
        std::fabs(first) > INT_MAX || std::fabs(top) > INT_MAX)
        return false;
    cells.column = static_cast<int>(first);
    cells.row = static_cast<int>(top);
    cells.width = static_cast<int>(last - first);
    cells.height = static_cast<int>(bottom - top);
    return true;
}

} // namespace mosaic_detail
