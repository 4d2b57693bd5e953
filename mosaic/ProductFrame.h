#pragma once
// What the raster of the box is, per product: its CRS (compound where the heights' datum is
// known), its cell type, its nodata value, and whether its cells are class codes.

#include "planning/DataType.h"

#include <gdal.h>
#include <ogr_srs_api.h>

#include <memory>
#include <string>

namespace mosaic_detail {

struct SrsFree {
    void operator()(OGRSpatialReferenceH srs) const { OSRDestroySpatialReference(srs); }
};
using SrsPtr = std::unique_ptr<void, SrsFree>;
struct TransformFree {
    void operator()(OGRCoordinateTransformationH transform) const {
        OCTDestroyCoordinateTransformation(transform);
    }
};
using TransformPtr = std::unique_ptr<void, TransformFree>;

struct ProductFrame {
    int horizontalEpsg = 0;
    int verticalEpsg = 0; // 0: none (class codes)
    GDALDataType cellType = GDT_Unknown;
    double nodata = 0;
    bool categorical = false;
    // The product's own grid step in its CRS's units, used only when no tile on disk is in
    // that CRS; 0: the step GDAL suggests for the first tile.
    double nativeCell = 0;
    double nativeOrigin = 0; // where that grid's lines lie, modulo nativeCell
};

ProductFrame FrameOf(DataType product);

// "EPSG:4326+5773", or "EPSG:5070" without a vertical part.
std::string CrsName(const ProductFrame& frame);
// The CRS a user names (an EPSG code, WKT, a PROJ string), in traditional GIS axis order; null
// when PROJ does not understand it.
SrsPtr FromUserInput(const std::string& definition);

// The raster's CRS (traditional GIS axis order); null when GDAL's database lacks it.
SrsPtr RasterSrs(const ProductFrame& frame);
// The horizontal part of the raster's CRS.
SrsPtr HorizontalSrs(const ProductFrame& frame);

// Whether `tile` (any CRS, compound or not, by code or spelt out) has the horizontal CRS
// `horizontal`: the vertical part and names of the same datum do not count.
bool SameHorizontalCrs(OGRSpatialReferenceH tile, OGRSpatialReferenceH horizontal);

// The CRS of `srs` as a user knows it: "EPSG:4326" where it has a code, else its name.
std::string CrsLabel(OGRSpatialReferenceH srs);

// The output's CRS as the report says it: "EPSG:32613+5773" for a compound one whose parts have
// codes, "EPSG:4979", else its name.
std::string CrsText(OGRSpatialReferenceH srs);

} // namespace mosaic_detail
