// The program's area and only-the-box functions: each loads the raster module on first use and
// runs the module's.

#include "mosaic/BoxTable.h"
#include "postprocess/RasterModule.h"

namespace mosaic {

namespace {

// Fetches the module's table by its symbol name. Null when the symbol cannot be had; the callers
// below then put `problem` into the sentence of a failed result, so they test the pointer before
// using the table.
const mosaic_detail::BoxRaster* Table(std::string& problem) {
    using TableFunction = const mosaic_detail::BoxRaster* (*)();
    void* symbol = postprocess_detail::RasterModuleSymbol(mosaic_detail::kBoxTableSymbol, problem);
    // The symbol is the function that returns the table, not the table itself. The cast goes
    // unchecked, so TableFunction must keep the signature of kestrune_box_raster in BoxEntry.cpp.
    return symbol ? reinterpret_cast<TableFunction>(symbol)() : nullptr;
}

} // namespace

AreaFileResult ReadAreaFile(const std::filesystem::path& file) {
    std::string problem;
    if (const mosaic_detail::BoxRaster* raster = Table(problem))
        return raster->readAreaFile(file);
    // A non-empty `problem` is what makes Ok() false; the shape stays empty.
    AreaFileResult result;
    result.problem = "The area file cannot be read: " + problem + ".";
    return result;
}

OnlyBoxResult BuildOnlyBoxMosaic(const MosaicOptions& options,
                                 const std::vector<planning::PlannedTile>& tiles,
                                 RangeSource& source, const std::filesystem::path& workFolder,
                                 const MosaicProgress& progress,
                                 const std::function<void(const RemoteTileOutcome&)>& tileEnded,
                                 const std::function<void(std::int64_t)>& received) {
    std::string problem;
    if (const mosaic_detail::BoxRaster* raster = Table(problem))
        return raster->buildOnlyBoxMosaic(options, tiles, source, workFolder, progress, tileEnded,
                                          received);
    // The reason goes into the nested `mosaic` result, and the rest keeps its defaults.
    OnlyBoxResult result;
    result.mosaic.reason = "The raster of the box cannot be made: " + problem + ".";
    return result;
}

} // namespace mosaic
