/*
 * Turns a product's row of the planning table into the frame its raster is built in, and builds,
 * compares and names coordinate systems. The EPSG numbers FrameOf copies become text, which
 * FromUserInput parses into an owned handle, so codes from the table and definitions typed by a
 * user take the same path. CrsLabel and CrsText go the other way, from a handle to words for
 * messages.
 */
#include "mosaic/ProductFrame.h"

#include "planning/Products.h"

namespace mosaic_detail {

ProductFrame FrameOf(DataType product) {
    const planning::Product& row = planning::ProductOf(product);
    ProductFrame frame;
    frame.horizontalEpsg = row.horizontalEpsg;
    frame.verticalEpsg = row.verticalEpsg;
    frame.nodata = row.mosaicNodata;
    frame.categorical = row.categorical;
    // The cells as the tiles hold them.
    frame.cellType = row.cells == planning::CellKind::Int16  ? GDT_Int16
                     : row.cells == planning::CellKind::Byte ? GDT_Byte
                                                             : GDT_Float32;
    if (row.horizontalEpsg == 5070) {
        // The national land-cover grid: 30 m cells whose lines lie at 15 m modulo 30 m.
        frame.nativeCell = 30;
        frame.nativeOrigin = 15;
    }
    return frame;
}

std::string CrsName(const ProductFrame& frame) {
    std::string name = "EPSG:" + std::to_string(frame.horizontalEpsg);
    if (frame.verticalEpsg != 0)
        name += "+" + std::to_string(frame.verticalEpsg);
    return name;
}

SrsPtr FromUserInput(const std::string& definition) {
    SrsPtr srs(OSRNewSpatialReference(nullptr));
    // The unique_ptr frees the handle on this early return too.
    if (OSRSetFromUserInput(srs.get(), definition.c_str()) != OGRERR_NONE)
        return {};
    // Without this, GDAL 3 would follow the authority's axis order, which for EPSG:4326 puts
    // latitude first, and x and y would be swapped.
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

SrsPtr RasterSrs(const ProductFrame& frame) {
    return FromUserInput(CrsName(frame));
}

SrsPtr HorizontalSrs(const ProductFrame& frame) {
    return FromUserInput("EPSG:" + std::to_string(frame.horizontalEpsg));
}

bool SameHorizontalCrs(OGRSpatialReferenceH tile, OGRSpatialReferenceH horizontal) {
    // Stripping the vertical part changes the object, so it is done on a clone and the caller's
    // handle stays as it was.
    SrsPtr own(OSRClone(tile));
    if (OSRIsCompound(own.get()) && OSRStripVertical(own.get()) != OGRERR_NONE)
        return false;
    // Two handles may differ in axis mapping or in latitude/longitude order and still place cells
    // alike, so neither difference counts.
    const char* criteria[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                              "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
    return OSRIsSameEx(own.get(), horizontal, criteria) != 0;
}

std::string CrsLabel(OGRSpatialReferenceH srs) {
    const char* authority = OSRGetAuthorityName(srs, nullptr);
    const char* code = OSRGetAuthorityCode(srs, nullptr);
    if (authority && code)
        return std::string(authority) + ":" + code;
    const char* name = OSRGetName(srs);
    return name ? name : "an unnamed CRS";
}

std::string CrsText(OGRSpatialReferenceH srs) {
    if (!OSRIsCompound(srs))
        return CrsLabel(srs);
    const SrsPtr horizontal(OSRClone(srs));
    // Both codes are read from the compound CRS itself, because the clone loses its vertical part
    // below.
    const char* authority = OSRGetAuthorityName(srs, "COMPD_CS|VERT_CS");
    const char* code = OSRGetAuthorityCode(srs, "COMPD_CS|VERT_CS");
    if (OSRStripVertical(horizontal.get()) != OGRERR_NONE || !authority || !code)
        return CrsLabel(srs);
    const std::string label = CrsLabel(horizontal.get());
    // The short form names one authority for both parts, so it is used only when the horizontal
    // label starts with the vertical part's authority: "EPSG:32613" with EPSG 5773 gives
    // "EPSG:32613+5773".
    return label.rfind(std::string(authority) + ":", 0) == 0 ? label + "+" + code : CrsLabel(srs);
}

} // namespace mosaic_detail
