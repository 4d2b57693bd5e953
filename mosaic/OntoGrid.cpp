/*
 * Places a tile on a raster's grid by having GDAL describe the warp in a VRT, then points the tile
 * at that VRT. The tile's bounds are brought into the target CRS, unless it is there already, and
 * narrowed to the grid cells whose centres they hold; those cells fix the extent and size given to
 * the warper. The tile's record changes only once the VRT has been closed, so a failure leaves it
 * as it was.
 */
#include "mosaic/OntoGrid.h"

#include "mosaic/GdalSupport.h"
#include "platform/Utf8Path.h"

#include <gdal_alg.h>

#include <cstdio>
#include <functional>
#include <system_error>

namespace mosaic_detail {

namespace {

struct WarpOptionsFree {
    void operator()(GDALWarpAppOptions* options) const { GDALWarpAppOptionsFree(options); }
};

} // namespace

bool FootprintIn(const SurveyedTile& tile, OGRSpatialReferenceH srs, std::array<double, 4>& box,
                 double& suggestedCell) {
    const DatasetPtr dataset(GDALOpenEx(tile.name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                        nullptr, nullptr, nullptr));
    if (!dataset)
        return false;
    const std::string wkt = WktOf(srs);
    const std::string option = "DST_SRS=" + wkt;
    const char* options[] = {option.c_str(), nullptr};
    // With no destination dataset, the transformer maps the tile's pixels straight to coordinates
    // in DST_SRS, which is what the extent below is measured in.
    void* transformer =
        GDALCreateGenImgProjTransformer2(dataset.get(), nullptr, const_cast<char**>(options));
    if (!transformer)
        return false;
    double transform[6];
    double extent[4];
    int columns = 0, rows = 0;
    const CPLErr suggested = GDALSuggestedWarpOutput2(
        dataset.get(), GDALGenImgProjTransform, transformer, transform, &columns, &rows, extent, 0);
    // Freed before the result is tested, so that both ways out release it.
    GDALDestroyGenImgProjTransformer(transformer);
    if (suggested != CE_None)
        return false;
    box = {extent[0], extent[1], extent[2], extent[3]};
    suggestedCell = transform[1];
    return true;
}

bool WarpOntoGrid(SurveyedTile& tile, const RasterGrid& grid, OGRSpatialReferenceH srs,
                  bool sameCrs, const char* method, double nodata, const std::string& vrtName) {
    std::array<double, 4> footprint{tile.West(), tile.South(), tile.East(), tile.North()};
    double suggested = 0;
    if (!sameCrs && !FootprintIn(tile, srs, footprint, suggested))
        return false;
    const GridCells cells =
        CellsWithCentresIn(grid, footprint[0], footprint[1], footprint[2], footprint[3]);
    // A tile can overlap the grid and still hold no cell centre, as a sliver between two centres
    // does; that too returns false, with no VRT made.
    if (cells.columns <= 0 || cells.rows <= 0)
        return false;
    const auto extent = ExtentOf(grid, cells);
    ArgumentList arguments;
    for (const std::string& argument :
         {std::string("-of"), std::string("VRT"), std::string("-t_srs"), WktOf(srs),
          std::string("-te"), ExactNumber(extent[0]), ExactNumber(extent[1]),
          ExactNumber(extent[2]), ExactNumber(extent[3]), std::string("-ts"),
          std::to_string(cells.columns), std::to_string(cells.rows), std::string("-r"),
          std::string(method), std::string("-wo"), std::string("NUM_THREADS=ALL_CPUS"),
          std::string("-overwrite")})
        arguments.Add(argument);
    // Source and target are given the same WKT, so the warper resamples without reprojecting, even
    // where the tile spells its CRS otherwise.
    if (sameCrs) {
        arguments.Add("-s_srs");
        arguments.Add(WktOf(srs));
    }
    if (!tile.hasNodata) {
        arguments.Add("-dstnodata");
        arguments.Add(ExactNumber(nodata));
    }
    std::unique_ptr<GDALWarpAppOptions, WarpOptionsFree> options(
        GDALWarpAppOptionsNew(arguments.Get(), nullptr));
    if (!options)
        return false;
    DatasetPtr source(GDALOpenEx(tile.name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                 nullptr, nullptr));
    if (!source)
        return false;
    GDALDatasetH sources[] = {source.get()};
    DatasetPtr warped(GDALWarp(vrtName.c_str(), nullptr, 1, sources, options.get(), nullptr));
    if (!warped)
        return false;
    // Closing is what writes the VRT out, so it comes before the tile takes the new name and can
    // be opened by it.
    warped.reset();
    tile.name = vrtName;
    // The origin is the north-west corner and rows run south. With extent 100, 200, 130, 220 and
    // cells of 10 by 10, this is {100, 10, 0, 220, 0, -10} for 3 columns and 2 rows.
    tile.transform = {extent[0], grid.cellX, 0, extent[3], 0, -grid.cellY};
    tile.width = static_cast<int>(cells.columns);
    tile.height = static_cast<int>(cells.rows);
    if (!tile.hasNodata) {
        tile.hasNodata = true;
        tile.nodata = nodata;
    }
    return true;
}

std::string LastingGridName(const std::filesystem::path& output, const std::filesystem::path& tile,
                            const RasterGrid& grid, const std::string& method) {
    std::error_code ec;
    // The absolute path keeps tiles of one file name in different folders apart, and the
    // separators keep neighbouring numbers from running together.
    const std::string key = std::filesystem::absolute(tile, ec).string() + "|" +
                            ExactNumber(grid.originX) + "|" + ExactNumber(grid.originY) + "|" +
                            ExactNumber(grid.cellX) + "|" + ExactNumber(grid.cellY) + "|" + method;
    char hash[16];
    // The mask keeps the low 32 bits, so eight digits and the terminator fit the buffer:
    // 0x1234567890abcdef gives 90abcdef.
    std::snprintf(hash, sizeof hash, "%08zx", std::hash<std::string>{}(key)&0xffffffffu);
    const std::string name =
        output.stem().string() + "." + tile.stem().string() + "." + hash + ".vrt";
    return (output.parent_path() / platform::PathFromUtf8(name)).string();
}

} // namespace mosaic_detail
