// The program's side of the GDAL functions: each loads the raster module on first use and
// calls its function of the same name (the Copernicus check only for what it cannot decide
// without GDAL). When the module cannot be loaded, the tile fails with that reason instead.

#include "postprocess/CopernicusTiff.h"
#include "postprocess/GeoTiffTile.h"
#include "postprocess/GridFloat.h"
#include "postprocess/RasterModule.h"
#include "postprocess/RasterTables.h"
#include "postprocess/TileCheck.h"

namespace postprocess_detail {

namespace {

const PostprocessRaster* Table(std::string& problem) {
    using TableFunction = const PostprocessRaster* (*)();
    void* symbol = RasterModuleSymbol(kPostprocessTableSymbol, problem);
    return symbol ? reinterpret_cast<TableFunction>(symbol)() : nullptr;
}

} // namespace

// A tile as published is checked without the module; anything else, and every damaged tile, by
// the module's check, which says where the damage is.
std::optional<std::string> CopernicusTileProblem(const std::string& path,
                                                 const planning::PlannedTile& tile) {
    return CopernicusTileProblem(path, tile, std::nullopt);
}

std::optional<std::string>
CopernicusTileProblem(const std::string& path, const planning::PlannedTile& tile,
                      const std::optional<std::optional<std::string>>& blocksVerdict) {
    if (QuickVerdict quick = QuickCopernicusTileCheck(path, tile, blocksVerdict); quick.decided)
        return quick.problem;
    std::string problem;
    const PostprocessRaster* raster = Table(problem);
    return raster ? raster->copernicusTileProblem(path, tile) : problem;
}

std::optional<std::string> CoverageTileProblem(const std::string& path,
                                               const planning::PlannedTile& tile) {
    std::string problem;
    const PostprocessRaster* raster = Table(problem);
    return raster ? raster->coverageTileProblem(path, tile) : problem;
}

} // namespace postprocess_detail

std::optional<std::string> ConvertToGridFloat(const std::string& fileName,
                                              const std::filesystem::path& tileFolder) {
    std::string problem;
    const postprocess_detail::PostprocessRaster* raster = postprocess_detail::Table(problem);
    return raster ? raster->convertToGridFloat(fileName, tileFolder) : problem;
}

std::optional<std::string> NedPlacementProblem(const std::string& fileName,
                                               const planning::PlannedTile& tile) {
    std::string problem;
    const postprocess_detail::PostprocessRaster* raster = postprocess_detail::Table(problem);
    return raster ? raster->nedPlacementProblem(fileName, tile) : problem;
}
