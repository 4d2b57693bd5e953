#include "postprocess/RasterPreload.h"

#include "postprocess/CopernicusTiff.h"
#include "postprocess/RasterModule.h"

#include <string>
#include <system_error>

bool NeedsRasterModule(const planning::PlannedTile& tile) {
    switch (tile.dataType) {
    case Srtm1:
        return false;
    case Nlcd2021:
        return tile.fromCoverageService; // its GeoTIFF is checked; a ZIP is only unpacked
    case Ned1:
    case Ned13:
        return true;
    case Cop30:
    case Cop90:
        // Only a tile that is not as published, or damaged, goes on to the module's check.
        return !postprocess_detail::HasQuickCopernicusCheck();
    }
    return false;
}

void RasterModulePreload::Start() {
    if (m_thread.joinable())
        return;
    try {
        m_thread = std::thread([] {
            std::string problem; // told by the first tile that needs the module
            (void)postprocess_detail::RasterModuleSymbol(
                postprocess_detail::kPostprocessTableSymbol, problem);
        });
    } catch (const std::system_error&) {
        // No thread: the first tile that needs the module loads it, as without a preload.
    }
}

RasterModulePreload::~RasterModulePreload() {
    if (m_thread.joinable())
        m_thread.join();
}
