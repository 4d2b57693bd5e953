#include "mosaic/ContributionCheck.h"
#include "platform/Utf8Path.h"

#include <cmath>
#include <cstdio>

namespace mosaic_detail {

namespace {

// One cell of an open raster's first band at a point of its CRS; false outside it or unread.
bool CellAt(GDALDatasetH dataset, double x, double y, double& value) {
    double gt[6];
    if (GDALGetGeoTransform(dataset, gt) != CE_None)
        return false;
    const double column = std::floor((x - gt[0]) / gt[1]);
    const double row = std::floor((y - gt[3]) / gt[5]);
    if (column < 0 || row < 0 || column >= GDALGetRasterXSize(dataset) ||
        row >= GDALGetRasterYSize(dataset))
        return false;
    return GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, static_cast<int>(column),
                        static_cast<int>(row), 1, 1, &value, 1, 1, GDT_Float64, 0, 0) == CE_None;
}

bool IsNodata(GDALDatasetH dataset, double value) {
    int hasNodata = 0;
    const double nodata = GDALGetRasterNoDataValue(GDALGetRasterBand(dataset, 1), &hasNodata);
    return std::isnan(value) || (hasNodata && value == nodata);
}

std::string Point(double x, double y) {
    char text[80];
    std::snprintf(text, sizeof text, "%.6f, %.6f", x, y);
    return text;
}

} // namespace

std::string FirstTileWithoutCells(const std::filesystem::path& raster,
                                  const std::vector<SurveyedTile>& tiles,
                                  const std::function<bool(double x, double y)>& kept) {
    const DatasetPtr output(GDALOpenEx(platform::Utf8FromPath(raster).c_str(),
                                       GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr,
                                       nullptr));
    double gt[6];
    if (!output || GDALGetGeoTransform(output.get(), gt) != CE_None)
        return "the raster of the box cannot be read back";
    const double west = gt[0], north = gt[3];
    const double east = west + GDALGetRasterXSize(output.get()) * gt[1];
    const double south = north + GDALGetRasterYSize(output.get()) * gt[5];
    for (const SurveyedTile& tile : tiles) {
        const double w = std::max(west, tile.West()), e = std::min(east, tile.East());
        const double s = std::max(south, tile.South()), n = std::min(north, tile.North());
        if (!(w < e && s < n))
            continue; // the tile lies beside the box
        const DatasetPtr source(GDALOpenEx(tile.name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                           nullptr, nullptr, nullptr));
        if (!source)
            return "the tile " + tile.path.string() + " cannot be read again";
        // The middle of the tile's part and of its four quarters.
        for (const auto& [fx, fy] :
             {std::pair{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
            const double x = w + fx * (e - w), y = s + fy * (n - s);
            if (kept && !kept(west + (std::floor((x - west) / gt[1]) + 0.5) * gt[1],
                              north + (std::floor((y - north) / gt[5]) + 0.5) * gt[5]))
                continue;
            double own = 0, shown = 0;
            if (!CellAt(source.get(), x, y, own) || IsNodata(source.get(), own))
                continue;
            if (!CellAt(output.get(), x, y, shown) || IsNodata(output.get(), shown))
                return "the tile " + tile.path.string() + " left no cells in it (at " +
                       Point(x, y) + " it holds " + std::to_string(own) + ", the raster nodata)";
        }
    }
    return {};
}

} // namespace mosaic_detail
