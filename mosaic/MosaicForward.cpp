// The program's BuildMosaic: loads the raster module on first use and runs the module's.

#include "mosaic/MosaicTable.h"
#include "postprocess/RasterModule.h"

namespace mosaic {

namespace {

// Null means that the module or its table could not be had; the callers then put `problem` into
// the middle of a sentence, so it must read as a clause without a full stop.
const mosaic_detail::MosaicRaster* Table(std::string& problem) {
    using TableFunction = const mosaic_detail::MosaicRaster* (*)();
    void* symbol =
        postprocess_detail::RasterModuleSymbol(postprocess_detail::kMosaicTableSymbol, problem);
    return symbol ? reinterpret_cast<TableFunction>(symbol)() : nullptr;
}

} // namespace

MosaicResult BuildMosaic(const MosaicOptions& options, const MosaicProgress& progress) {
    std::string problem;
    if (const mosaic_detail::MosaicRaster* raster = Table(problem))
        return raster->buildMosaic(options, progress);
    // A module that cannot be loaded comes back as a Failed result with its reason.
    MosaicResult result;
    result.status = MosaicResult::Status::Failed;
    result.reason = "The raster of the box cannot be made: " + problem + ".";
    return result;
}

std::string CheckRasterSettings(const RasterSettings& settings, DataType product,
                                const std::filesystem::path& output) {
    // With no setting given there is nothing to check, so the module is not loaded and its absence
    // is not reported here.
    if (!settings.Any())
        return {};
    std::string problem;
    if (const mosaic_detail::MosaicRaster* raster = Table(problem))
        return raster->checkRasterSettings(settings, product, output);
    return "The raster settings cannot be checked: " + problem + ".";
}

} // namespace mosaic
