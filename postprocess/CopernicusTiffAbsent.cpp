// A build without libtiff (the Windows one): every Copernicus tile goes to the GDAL check, which
// reads the blocks through GDAL's own map of them.

#include "postprocess/CopernicusTiff.h"
#include "postprocess/GeoTiffBlocks.h"

namespace postprocess_detail {

QuickVerdict QuickCopernicusTileCheck(const std::string&, const planning::PlannedTile&) {
    return {};
}

bool HasQuickCopernicusCheck() {
    return false;
}

void DeclareGeoTiffTags() {
}

BlocksVerdict GeoTiffBlocksVerdict(const std::string&) {
    return {};
}

} // namespace postprocess_detail
