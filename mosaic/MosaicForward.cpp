// The program's BuildMosaic: loads the raster module on first use and runs the module's.

#include "mosaic/MosaicTable.h"
#include "postprocess/RasterModule.h"

namespace mosaic {

MosaicResult BuildMosaic(const MosaicOptions& options, const MosaicProgress& progress) {
    std::string problem;
    using TableFunction = const mosaic_detail::MosaicRaster* (*)();
    void* symbol =
        postprocess_detail::RasterModuleSymbol(postprocess_detail::kMosaicTableSymbol, problem);
    if (!symbol) {
        MosaicResult result;
        result.status = MosaicResult::Status::Failed;
        result.reason = "The raster of the box cannot be made: " + problem + ".";
        return result;
    }
    return reinterpret_cast<TableFunction>(symbol)()->buildMosaic(options, progress);
}

} // namespace mosaic
