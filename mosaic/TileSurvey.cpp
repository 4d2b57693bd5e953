/*
 * Opens each tile, checks that it can serve as the product's raster, and records what the later
 * steps need: its place, size, nodata, overviews, colours and whether its CRS is the product's.
 * SurveyTiles opens the datasets, and Problem runs the checks and fills the tile on the way,
 * stopping at the first fault. A bad tile does not end the survey: it goes into its own list with
 * the reason, worded to follow the tile's name.
 */
#include "mosaic/TileSurvey.h"

#include "planning/TiffLayout.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace mosaic_detail {

namespace {

std::string Lowercase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The raw file a raster's bytes come from, and how many it must hold, for the formats whose
// reader would take a short file as cells of 0: SRTM's .hgt and the GridFloat .flt.
std::string ShortFileProblem(const fs::path& path, std::uintmax_t needed) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return "cannot be read (" + ec.message() + ")";
    // Only a shortfall counts; a file longer than needed passes.
    if (size < needed)
        return "is cut short (" + std::to_string(size) + " of " + std::to_string(needed) +
               " bytes)";
    return {};
}

// What is wrong with the opened tile, "" when nothing; fills `tile` as it goes.
std::string Problem(GDALDatasetH dataset, const ProductFrame& frame, SurveyedTile& tile) {
    const std::string extension = Lowercase(tile.path.extension().string());
    const char* driver = GDALGetDriverShortName(GDALGetDatasetDriver(dataset));
    // GDAL picks the driver by content as well as by name, so a GeoTIFF saved as .hgt would
    // otherwise open without complaint.
    if (extension == ".hgt" && std::string(driver) != "SRTMHGT")
        return std::string("is not an SRTM height file (GDAL reads it as ") + driver + ")";
    if (GDALGetRasterCount(dataset) != 1)
        return "has " + std::to_string(GDALGetRasterCount(dataset)) + " bands, not 1";
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    const GDALDataType type = GDALGetRasterDataType(band);
    if (type != frame.cellType)
        return std::string("holds ") + GDALGetDataTypeName(type) + " cells, not the product's " +
               GDALGetDataTypeName(frame.cellType);
    tile.width = GDALGetRasterXSize(dataset);
    tile.height = GDALGetRasterYSize(dataset);
    // The edges of SurveyedTile are worked out from the origin and cell sizes alone, which holds
    // only without rotation terms, with x growing east and rows running south.
    if (GDALGetGeoTransform(dataset, tile.transform.data()) != CE_None || tile.transform[1] <= 0 ||
        tile.transform[5] >= 0 || tile.transform[2] != 0 || tile.transform[4] != 0)
        return "is not georeferenced north up";
    // The cast comes first so that the product is formed in 64 bits where uintmax_t has them, not
    // in int.
    const auto cells = static_cast<std::uintmax_t>(tile.width) * tile.height;
    if (extension == ".hgt") {
        // Two bytes a cell: a tile of 3601 by 3601 needs 25934402 bytes.
        const std::string problem = ShortFileProblem(tile.onDisk, 2 * cells);
        if (!problem.empty())
            return problem;
    }
    // GDAL opens a GeoTIFF cut short and fails only at the first block past its end, which
    // would end the whole raster.
    if (extension == ".tif") {
        const std::string problem = planning::TiffLayoutProblem(tile.onDisk);
        if (!problem.empty())
            return "is " + problem;
    }
    if (extension == ".flt") {
        // Four bytes a cell, measured on the .flt itself, since the name GDAL opened may be that
        // of its VRT.
        const std::string problem = ShortFileProblem(tile.onDisk, 4 * cells);
        if (!problem.empty())
            return problem;
    }
    for (int index = 0; index < GDALGetOverviewCount(band); ++index) {
        GDALRasterBandH overview = GDALGetOverview(band, index);
        const int columns = overview ? GDALGetRasterBandXSize(overview) : 0;
        // Overview widths are rounded, so the ratio is seldom whole: 3601 / 1801 is 1.9994 and
        // counts as 2. A missing or empty overview gives 0 and is skipped by the test below.
        const int factor =
            columns > 0 ? static_cast<int>(std::lround(static_cast<double>(tile.width) / columns))
                        : 0;
        // Each factor is listed once, and one of 1 is no coarser than the tile's cells, so it is
        // left out.
        if (factor > 1 && std::find(tile.overviewFactors.begin(), tile.overviewFactors.end(),
                                    factor) == tile.overviewFactors.end())
            tile.overviewFactors.push_back(factor);
    }
    if (GDALColorTableH table = GDALGetRasterColorTable(band))
        for (int i = 0; i < GDALGetColorEntryCount(table); ++i) {
            const GDALColorEntry* entry = GDALGetColorEntry(table, i);
            tile.colours.push_back({entry->c1, entry->c2, entry->c3, entry->c4});
        }
    int hasNodata = 0;
    tile.nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    tile.hasNodata = hasNodata != 0;
    // A tile that names no CRS is taken as the product's: its name says what it is.
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset)) {
        const SrsPtr horizontal = HorizontalSrs(frame);
        // If the product's own CRS cannot be built, the tile counts as being in another CRS and
        // gets its label.
        tile.productCrs = horizontal && SameHorizontalCrs(srs, horizontal.get());
        if (!tile.productCrs)
            tile.crsLabel = CrsLabel(srs);
    }
    return {};
}

} // namespace

void SurveyTiles(const std::vector<std::string>& names, const std::vector<fs::path>& paths,
                 const fs::path& folder, const ProductFrame& frame,
                 std::vector<SurveyedTile>& tiles, std::vector<BadTileFound>& bad) {
    // The two lists run in parallel: names[i] is what GDAL opens for the tile paths[i].
    for (std::size_t i = 0; i < names.size(); ++i) {
        SurveyedTile tile;
        tile.path = paths[i];
        tile.onDisk = folder / paths[i];
        tile.name = names[i];
        // Clears the last error so that a message left by an earlier tile is not reported as this
        // one's.
        CPLErrorReset();
        const DatasetPtr dataset(GDALOpenEx(tile.name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                            nullptr, nullptr, nullptr));
        std::string problem;
        if (!dataset) {
            const char* message = CPLGetLastErrorMsg();
            problem = "cannot be read as a raster";
            if (message && *message)
                problem += std::string(" (") + message + ")";
        } else {
            problem = Problem(dataset.get(), frame, tile);
        }
        // A tile that failed may be half filled, so it is dropped and only its path and reason are
        // kept.
        if (problem.empty())
            tiles.push_back(std::move(tile));
        else
            bad.push_back({paths[i], std::move(problem)});
    }
}

} // namespace mosaic_detail
