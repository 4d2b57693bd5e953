#include "mosaic/BoxWindow.h"

#include "mosaic/ProductFrame.h"

#include <ogr_srs_api.h>

#include <memory>

namespace mosaic_detail {

namespace {

struct OgrTransformFree {
    void operator()(OGRCoordinateTransformationH transform) const {
        OCTDestroyCoordinateTransformation(transform);
    }
};

} // namespace

bool ProjectedWindow(OGRSpatialReferenceH tileSrs, const mosaic::MosaicOptions& options,
                     double window[4]) {
    if (!tileSrs || OSRIsGeographic(tileSrs)) {
        window[0] = options.west, window[1] = options.north;
        window[2] = options.east, window[3] = options.south;
        return true;
    }
    SrsPtr degrees(OSRNewSpatialReference(nullptr));
    SrsPtr target(OSRClone(tileSrs));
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

} // namespace mosaic_detail
