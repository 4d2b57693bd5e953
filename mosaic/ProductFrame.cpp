#include "mosaic/ProductFrame.h"

namespace mosaic_detail {

ProductFrame FrameOf(DataType product) {
    switch (product) {
    case Srtm1:
        return {4326, 5773, GDT_Int16, -32768, false};
    case Ned1:
    case Ned13:
        return {4269, 5703, GDT_Float32, -999999, false};
    case Nlcd2021:
        // The national grid's lines lie at 15 m modulo 30 m of Albers.
        return {5070, 0, GDT_Byte, 250, true, 30, 15};
    case Cop30:
    case Cop90:
        // The tiles declare no nodata and hold every height from -32767 up: the value the
        // product's own void cells were given.
        return {4326, 3855, GDT_Float32, -32767, false};
    }
    return {};
}

std::string CrsName(const ProductFrame& frame) {
    std::string name = "EPSG:" + std::to_string(frame.horizontalEpsg);
    if (frame.verticalEpsg != 0)
        name += "+" + std::to_string(frame.verticalEpsg);
    return name;
}

namespace {

SrsPtr FromUserInput(const std::string& definition) {
    SrsPtr srs(OSRNewSpatialReference(nullptr));
    if (OSRSetFromUserInput(srs.get(), definition.c_str()) != OGRERR_NONE)
        return {};
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

} // namespace

SrsPtr RasterSrs(const ProductFrame& frame) {
    return FromUserInput(CrsName(frame));
}

SrsPtr HorizontalSrs(const ProductFrame& frame) {
    return FromUserInput("EPSG:" + std::to_string(frame.horizontalEpsg));
}

bool SameHorizontalCrs(OGRSpatialReferenceH tile, OGRSpatialReferenceH horizontal) {
    SrsPtr own(OSRClone(tile));
    if (OSRIsCompound(own.get()) && OSRStripVertical(own.get()) != OGRERR_NONE)
        return false;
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

} // namespace mosaic_detail
