#include "mosaic/ContributionCheck.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace mosaic_detail {

namespace {

// A few cells of the output around a point and the resampling's reach beyond them: 5 x 5
// output cells hold every tile cell a cubic kernel, widened as GDAL widens it when it takes
// coarser cells, may read for the output cell there, with 2 tile cells more for a finer one.
constexpr double kOutputCellsAround = 2.5;
constexpr int kTileCellsAround = 2;
// A sample whose cells to look at would be more than this is not looked at: it would read much
// of the tile for one point.
constexpr long long kMostCellsPerSample = 512 * 512;

TransformPtr TransformBetween(OGRSpatialReferenceH from, OGRSpatialReferenceH to) {
    const SrsPtr source(OSRClone(from)), target(OSRClone(to));
    OSRSetAxisMappingStrategy(source.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(target.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return TransformPtr(OCTNewCoordinateTransformation(source.get(), target.get()));
}

// The envelope (west, south, east, north) of a box through `transform`, its edges followed
// point by point: they bend in another CRS. False when it cannot be brought there.
bool EnvelopeThrough(OGRCoordinateTransformationH transform, double west, double south, double east,
                     double north, double envelope[4]) {
    return OCTTransformBounds(transform, west, south, east, north, &envelope[0], &envelope[1],
                              &envelope[2], &envelope[3], 21) &&
           std::all_of(envelope, envelope + 4, [](double v) { return std::isfinite(v); });
}

// One cell of an open raster's first band at a point, the raster placed by `gt` (a tile past
// 180 lies a turn east of where its file says); false outside it or unread.
bool CellAt(GDALDatasetH dataset, const double gt[6], double x, double y, double& value) {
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
    // NaN equals nothing, itself included, so it needs its own test; it counts as nodata even
    // where the band declares none.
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
    double x = 0, y = 0;             // in the tiles' CRS
    double rasterX = 0, rasterY = 0; // the same point in the raster's CRS
    bool alone = false;
    // The tile's cells that must all hold data for the point to count (a warped raster's); none
    // when `columns` is 0.
    int column = 0, row = 0, columns = 0, rows = 0;
};

struct TileSamples {
    const SurveyedTile* tile = nullptr;
    std::vector<Sample> points;
};

// Whether every cell of the sample's window of `source` holds data; false when unread.
bool WindowHoldsData(GDALDatasetH source, const Sample& sample) {
    std::vector<double> cells(static_cast<std::size_t>(sample.columns) * sample.rows);
    if (GDALRasterIO(GDALGetRasterBand(source, 1), GF_Read, sample.column, sample.row,
                     sample.columns, sample.rows, cells.data(), sample.columns, sample.rows,
                     GDT_Float64, 0, 0) != CE_None)
        return false;
    return std::none_of(cells.begin(), cells.end(),
                        [&](double value) { return IsNodata(source, value); });
}

// What is wrong with `tile`'s part of `output`: "" when it left its cells wherever it has them.
std::string SampleProblem(GDALDatasetH output, const TileSamples& samples) {
    const SurveyedTile& tile = *samples.tile;
    const DatasetPtr source(GDALOpenEx(tile.name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                       nullptr, nullptr, nullptr));
    if (!source)
        return "the tile " + tile.path.string() + " cannot be read again";
    double gt[6];
    if (GDALGetGeoTransform(output, gt) != CE_None)
        return "the raster of the box cannot be read back";
    for (const Sample& sample : samples.points) {
        double own = 0, shown = 0;
        if (!CellAt(source.get(), tile.transform.data(), sample.x, sample.y, own) ||
            IsNodata(source.get(), own))
            continue;
        if (sample.columns > 0 && !WindowHoldsData(source.get(), sample))
            continue;
        if (!CellAt(output, gt, sample.rasterX, sample.rasterY, shown) || IsNodata(output, shown))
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

// Where the raster lies for the tiles: its grid, and, when it was warped onto another, the way
// between the tiles' CRS and its own.
class RasterPlace {
public:
    RasterPlace(GDALDatasetH raster, const ContributionRules& rules) {
        m_width = GDALGetRasterXSize(raster);
        m_height = GDALGetRasterYSize(raster);
        m_read = GDALGetGeoTransform(raster, m_gt) == CE_None;
        if (!rules.tilesSrs && !rules.rasterSrs)
            return;
        m_warped = true;
        if (rules.tilesSrs && rules.rasterSrs) {
            m_toRaster = TransformBetween(rules.tilesSrs, rules.rasterSrs);
            m_toTiles = TransformBetween(rules.rasterSrs, rules.tilesSrs);
        }
    }
    // False when the raster's grid or the way to it is unknown.
    bool Usable() const { return m_read && (!m_warped || (m_toRaster && m_toTiles)); }
    bool Warped() const { return m_warped; }

    // The raster's extent in the tiles' CRS (west, south, east, north): its edges followed
    // point by point when it lies in another CRS. False when they cannot be brought there.
    bool ExtentForTiles(double extent[4]) const {
        const double west = m_gt[0], north = m_gt[3];
        const double east = west + m_width * m_gt[1], south = north + m_height * m_gt[5];
        if (!m_warped) {
            extent[0] = west, extent[1] = south, extent[2] = east, extent[3] = north;
            return true;
        }
        return EnvelopeThrough(m_toTiles.get(), west, south, east, north, extent);
    }

    // `sample` placed in the raster from its point in the tiles' CRS; false when it cannot be
    // looked at there: outside the raster, or, warped, where the cells the resampling read for
    // it reach beyond `tile` or out of the cells the raster keeps.
    bool Place(const SurveyedTile& tile, const ContributionRules& rules, Sample& sample) const {
        const double cellX = std::abs(tile.transform[1]), cellY = std::abs(tile.transform[5]);
        if (!m_warped) {
            sample.rasterX = sample.x, sample.rasterY = sample.y;
            return !rules.kept || rules.kept(sample.x - 1.5 * cellX, sample.y - 1.5 * cellY,
                                             sample.x + 1.5 * cellX, sample.y + 1.5 * cellY);
        }
        double x = sample.x, y = sample.y, z = 0;
        if (!OCTTransform(m_toRaster.get(), 1, &x, &y, &z) || !std::isfinite(x) ||
            !std::isfinite(y))
            return false;
        sample.rasterX = x, sample.rasterY = y;
        const double column = std::floor((x - m_gt[0]) / m_gt[1]) + 0.5;
        const double row = std::floor((y - m_gt[3]) / m_gt[5]) + 0.5;
        if (column < 0 || row < 0 || column >= m_width || row >= m_height)
            return false;
        double around[4];
        if (!EnvelopeThrough(m_toTiles.get(), m_gt[0] + (column - kOutputCellsAround) * m_gt[1],
                             m_gt[3] + (row + kOutputCellsAround) * m_gt[5],
                             m_gt[0] + (column + kOutputCellsAround) * m_gt[1],
                             m_gt[3] + (row - kOutputCellsAround) * m_gt[5], around))
            return false;
        around[0] -= kTileCellsAround * cellX, around[1] -= kTileCellsAround * cellY;
        around[2] += kTileCellsAround * cellX, around[3] += kTileCellsAround * cellY;
        const double first = std::floor((around[0] - tile.West()) / cellX);
        const double last = std::ceil((around[2] - tile.West()) / cellX);
        const double top = std::floor((tile.North() - around[3]) / cellY);
        const double bottom = std::ceil((tile.North() - around[1]) / cellY);
        const std::array<double, 4>& read = rules.warpedExtent;
        if (first < 0 || top < 0 || last > tile.width || bottom > tile.height ||
            (last - first) * (bottom - top) > kMostCellsPerSample || around[0] < read[0] ||
            around[1] < read[1] || around[2] > read[2] || around[3] > read[3])
            return false;
        sample.column = static_cast<int>(first), sample.columns = static_cast<int>(last - first);
        sample.row = static_cast<int>(top), sample.rows = static_cast<int>(bottom - top);
        return !rules.kept || rules.kept(around[0], around[1], around[2], around[3]);
    }

private:
    double m_gt[6] = {};
    int m_width = 0, m_height = 0;
    bool m_read = false;
    bool m_warped = false;
    TransformPtr m_toRaster, m_toTiles;
};

} // namespace

// Each sample costs a whole compressed block of the tile and of the raster, so the tiles are
// shared out to every core, each thread reading through handles of its own (a GDAL dataset
// serves one thread at a time). The answer is the first tile in the plan's order that fails,
// whichever thread met it.
std::string FirstTileWithoutCells(const std::filesystem::path& raster,
                                  const std::vector<SurveyedTile>& tiles,
                                  const ContributionRules& rules) {
    const auto open = [&raster] {
        return DatasetPtr(GDALOpenEx(platform::Utf8FromPath(raster).c_str(),
                                     GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    };
    const DatasetPtr output = open();
    if (!output)
        return "the raster of the box cannot be read back";
    const RasterPlace place(output.get(), rules);
    double extent[4];
    if (!place.Usable())
        return "the raster of the box cannot be read back";
    if (!place.ExtentForTiles(extent))
        return "the raster of the box cannot be placed over its tiles";
    if (place.Warped())
        for (int side = 0; side < 4; ++side)
            extent[side] = side < 2 ? std::max(extent[side], rules.warpedExtent[side])
                                    : std::min(extent[side], rules.warpedExtent[side]);
    const auto [west, south, east, north] = extent;
    // The points are chosen here, on this thread: neither `kept` nor the CRS transformations
    // need serve several. They lie close around the middle of the tile's part, so that reading
    // them decodes a block or two of the tile and of the raster, not one each; comparing values
    // where the tile is alone still shows a tile moved by a single cell.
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
        const double cellX = tile.transform[1], cellY = tile.transform[5];
        TileSamples samples{&tile, {}};
        for (const auto& [fx, fy] :
             {std::pair{0.5, 0.5}, {0.45, 0.45}, {0.55, 0.45}, {0.45, 0.55}, {0.55, 0.55}}) {
            Sample sample;
            sample.x =
                tile.West() + (std::floor((w + fx * (e - w) - tile.West()) / cellX) + 0.5) * cellX;
            sample.y = tile.North() +
                       (std::floor((s + fy * (n - s) - tile.North()) / cellY) + 0.5) * cellY;
            if (!place.Place(tile, rules, sample))
                continue;
            sample.alone = rules.sameValues && !place.Warped() && alone(tile, sample.x, sample.y);
            samples.points.push_back(sample);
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
