#include "mosaic/ContributionCheck.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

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

// One tile's samples: the middle of its part of the raster and of that part's four quarters,
// those outside the area left out.
struct TileSamples {
    const SurveyedTile* tile = nullptr;
    std::vector<std::pair<double, double>> points;
};

// What is wrong with `tile`'s part of `output`: "" when it left a cell wherever it has one.
std::string SampleProblem(GDALDatasetH output, const TileSamples& samples) {
    const SurveyedTile& tile = *samples.tile;
    const DatasetPtr source(GDALOpenEx(tile.name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                       nullptr, nullptr, nullptr));
    if (!source)
        return "the tile " + tile.path.string() + " cannot be read again";
    for (const auto& [x, y] : samples.points) {
        double own = 0, shown = 0;
        if (!CellAt(source.get(), x, y, own) || IsNodata(source.get(), own))
            continue;
        if (!CellAt(output, x, y, shown) || IsNodata(output, shown))
            return "the tile " + tile.path.string() + " left no cells in it (at " + Point(x, y) +
                   " it holds " + std::to_string(own) + ", the raster nodata)";
    }
    return {};
}

} // namespace

// Each sample costs a whole compressed block of the tile and of the raster, so the tiles are
// shared out to every core, each thread reading through handles of its own (a GDAL dataset
// serves one thread at a time). The answer is the first tile in the plan's order that fails,
// whichever thread met it.
std::string FirstTileWithoutCells(const std::filesystem::path& raster,
                                  const std::vector<SurveyedTile>& tiles,
                                  const std::function<bool(double x, double y)>& kept) {
    const auto open = [&raster] {
        return DatasetPtr(GDALOpenEx(raster.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                     nullptr, nullptr));
    };
    const DatasetPtr output = open();
    double gt[6];
    if (!output || GDALGetGeoTransform(output.get(), gt) != CE_None)
        return "the raster of the box cannot be read back";
    const double west = gt[0], north = gt[3];
    const double east = west + GDALGetRasterXSize(output.get()) * gt[1];
    const double south = north + GDALGetRasterYSize(output.get()) * gt[5];
    // The points are chosen here, on this thread: `kept` need not serve several.
    std::vector<TileSamples> work;
    for (const SurveyedTile& tile : tiles) {
        const double w = std::max(west, tile.West()), e = std::min(east, tile.East());
        const double s = std::max(south, tile.South()), n = std::min(north, tile.North());
        if (!(w < e && s < n))
            continue; // the tile lies beside the box
        TileSamples samples{&tile, {}};
        for (const auto& [fx, fy] :
             {std::pair{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
            const double x = w + fx * (e - w), y = s + fy * (n - s);
            if (kept && !kept(west + (std::floor((x - west) / gt[1]) + 0.5) * gt[1],
                              north + (std::floor((y - north) / gt[5]) + 0.5) * gt[5]))
                continue;
            samples.points.emplace_back(x, y);
        }
        work.push_back(std::move(samples));
    }
    std::vector<std::string> problems(work.size());
    std::atomic<std::size_t> next{0};
    const auto check = [&](GDALDatasetH mine) {
        for (std::size_t index = next++; index < work.size(); index = next++) {
            try {
                problems[index] = SampleProblem(mine, work[index]);
            } catch (const std::exception&) { // no thread may end by an exception
                problems[index] = "the raster of the box cannot be checked";
            }
        }
    };
    const auto help = [&] {
        // GDAL's errors here are the check's to word; it reports what it finds itself.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        if (const DatasetPtr mine = open())
            check(mine.get());
        CPLPopErrorHandler();
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t wanted = std::min<std::size_t>(cores, work.size());
    const std::size_t helpers = wanted > 1 ? wanted - 1 : 0;
    std::vector<std::thread> threads;
    for (std::size_t helper = 0; helper < helpers; ++helper) {
        try {
            threads.emplace_back(help);
        } catch (const std::system_error&) {
            break; // the others take its tiles
        }
    }
    check(output.get());
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& problem : problems)
        if (!problem.empty())
            return problem;
    return {};
}

} // namespace mosaic_detail
