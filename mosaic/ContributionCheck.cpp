#include "mosaic/ContributionCheck.h"
#include "platform/Utf8Path.h"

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

// A point of a tile's part of the raster, at the centre of one of its cells; `alone` when no
// other tile reaches it, so that the raster must hold the tile's very value there.
struct Sample {
    double x = 0, y = 0;
    bool alone = false;
};

struct TileSamples {
    const SurveyedTile* tile = nullptr;
    std::vector<Sample> points;
};

// What is wrong with `tile`'s part of `output`: "" when it left its cells wherever it has them.
std::string SampleProblem(GDALDatasetH output, const TileSamples& samples) {
    const SurveyedTile& tile = *samples.tile;
    const DatasetPtr source(GDALOpenEx(tile.name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                       nullptr, nullptr, nullptr));
    if (!source)
        return "the tile " + tile.path.string() + " cannot be read again";
    for (const Sample& sample : samples.points) {
        double own = 0, shown = 0;
        if (!CellAt(source.get(), sample.x, sample.y, own) || IsNodata(source.get(), own))
            continue;
        if (!CellAt(output, sample.x, sample.y, shown) || IsNodata(output, shown))
            return "the tile " + tile.path.string() + " left no cells in it (at " +
                   Point(sample.x, sample.y) + " it holds " + std::to_string(own) +
                   ", the raster nodata)";
        if (sample.alone && shown != own)
            return "the tile " + tile.path.string() + " is not in its place in it (at " +
                   Point(sample.x, sample.y) + " it holds " + std::to_string(own) +
                   ", the raster " + std::to_string(shown) + ")";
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
                                  const std::function<bool(double x, double y)>& kept,
                                  bool sameValues) {
    const auto open = [&raster] {
        return DatasetPtr(GDALOpenEx(platform::Utf8FromPath(raster).c_str(),
                                     GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    };
    const DatasetPtr output = open();
    double gt[6];
    if (!output || GDALGetGeoTransform(output.get(), gt) != CE_None)
        return "the raster of the box cannot be read back";
    const double west = gt[0], north = gt[3];
    const double east = west + GDALGetRasterXSize(output.get()) * gt[1];
    const double south = north + GDALGetRasterYSize(output.get()) * gt[5];
    // The points are chosen here, on this thread: `kept` need not serve several. They lie
    // close around the middle of the tile's part, so that reading them decodes a block or two
    // of the tile and of the raster, not one each; comparing values where the tile is alone
    // still shows a tile moved by a single cell.
    const auto alone = [&tiles](const SurveyedTile& own, double x, double y) {
        return std::none_of(tiles.begin(), tiles.end(), [&](const SurveyedTile& other) {
            return &other != &own && other.West() < x && x < other.East() && other.South() < y &&
                   y < other.North();
        });
    };
    std::vector<TileSamples> work;
    for (const SurveyedTile& tile : tiles) {
        const double w = std::max(west, tile.West()), e = std::min(east, tile.East());
        const double s = std::max(south, tile.South()), n = std::min(north, tile.North());
        if (!(w < e && s < n))
            continue; // the tile lies beside the box
        TileSamples samples{&tile, {}};
        for (const auto& [fx, fy] :
             {std::pair{0.5, 0.5}, {0.45, 0.45}, {0.55, 0.45}, {0.45, 0.55}, {0.55, 0.55}}) {
            const double x = west + (std::floor((w + fx * (e - w) - west) / gt[1]) + 0.5) * gt[1];
            const double y = north + (std::floor((s + fy * (n - s) - north) / gt[5]) + 0.5) * gt[5];
            if (kept && !kept(x, y))
                continue;
            samples.points.push_back({x, y, sameValues && alone(tile, x, y)});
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
