/*
 * Reads a raster's georeferencing through GDAL, without touching its cells, and words the first
 * mismatch with the planned tile as a reason. The tests build on each other: transform and
 * coordinate system first, then orientation and cell size, and last the four edges, which are
 * computed from those values. A smart pointer closes the dataset on every return path.
 */
#include "postprocess/TileCheck.h"

#include "postprocess/GdalSetup.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The overlap of USGS tiles and two cells more for rounding.
constexpr double EdgeCells = 8.0;

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};

std::string Degrees(double west, double south, double east, double north) {
    char text[128];
    std::snprintf(text, sizeof text, "W %.4f S %.4f E %.4f N %.4f", west, south, east, north);
    return text;
}

} // namespace

std::optional<std::string> NedPlacementProblem(const std::string& fileName,
                                               const planning::PlannedTile& tile) {
    postprocess_detail::EnsureGdal();
    // A failed open is an expected outcome here, so GDAL's messages stay silent until this object
    // leaves scope.
    const CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    const char* const allowedDrivers[] = {"GTiff", nullptr};
    std::unique_ptr<void, DatasetCloser> source(GDALOpenEx(
        fileName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, allowedDrivers, nullptr, nullptr));
    if (!source)
        return std::nullopt;

    double transform[6] = {};
    if (GDALGetGeoTransform(source.get(), transform) != CE_None)
        return "not georeferenced";
    OGRSpatialReferenceH reference = GDALGetSpatialRef(source.get());
    if (!reference)
        return "no coordinate system";
    if (!OSRIsGeographic(reference))
        return "not in geographic coordinates";
    if (transform[2] != 0.0 || transform[4] != 0.0)
        return "a rotated grid";
    const double cellWidth = transform[1];
    // Rows run southwards in a north-up raster, so transform[5] is negative and the height comes
    // out positive.
    const double cellHeight = -transform[5];
    if (cellWidth == 0.0 || cellHeight == 0.0 || !std::isfinite(cellWidth) ||
        !std::isfinite(cellHeight))
        return "a cell size of 0";
    if (cellWidth < 0.0 || cellHeight < 0.0)
        return "not a north-up grid";

    const double west = transform[0];
    const double north = transform[3];
    const double east = west + cellWidth * GDALGetRasterXSize(source.get());
    const double south = north - cellHeight * GDALGetRasterYSize(source.get());
    // The tolerance scales with the cell: at 1/3600 degree, 8 cells are about 0.0022 degree, so a
    // 6-cell overlap (0.0017) passes and a neighbouring tile, a whole degree off, does not.
    const auto near = [](double edge, double expected, double cell) {
        return std::fabs(edge - expected) <= EdgeCells * cell;
    };
    if (!near(west, tile.lon, cellWidth) || !near(east, tile.lon + 1, cellWidth) ||
        !near(south, tile.lat, cellHeight) || !near(north, tile.lat + 1, cellHeight))
        return "covers " + Degrees(west, south, east, north) + ", not the tile's " +
               Degrees(tile.lon, tile.lat, tile.lon + 1, tile.lat + 1);
    return std::nullopt;
}
