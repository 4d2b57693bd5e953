// A build without libtiff (the Windows one): every Copernicus tile goes to the GDAL check.

#include "postprocess/CopernicusTiff.h"

namespace postprocess_detail {

QuickVerdict QuickCopernicusTileCheck(const std::string&, const planning::PlannedTile&) {
    return {};
}

bool HasQuickCopernicusCheck() {
    return false;
}

void DeclareGeoTiffTags() {
}

} // namespace postprocess_detail
