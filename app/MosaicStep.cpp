#include "app/MosaicStep.h"

#include "planning/Attribution.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

const char* ProductName(DataType type) {
    switch (type) {
    case Srtm1:
        return "SRTM 1 arc-second";
    case Ned1:
        return "USGS NED 1 arc-second";
    case Ned13:
        return "USGS NED 1/3 arc-second";
    case Nlcd2021:
        return "NLCD 2021 land cover";
    case Cop30:
        return "Copernicus DEM GLO-30";
    case Cop90:
        return "Copernicus DEM GLO-90";
    }
    return "";
}

const char* Licence(DataType type) {
    switch (type) {
    case Srtm1:
        return "Public domain (NASA / USGS Shuttle Radar Topography Mission)";
    case Ned1:
    case Ned13:
        return "Public domain (U.S. Geological Survey, 3D Elevation Program)";
    case Nlcd2021:
        return "Public domain (Multi-Resolution Land Characteristics Consortium)";
    case Cop30:
    case Cop90:
        return planning::kCopernicusAttribution;
    }
    return "";
}

std::string Degrees(double value) {
    // Whole degrees as typed; a fraction, should one come, keeps its digits.
    if (value == std::floor(value))
        return std::to_string(static_cast<long>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

} // namespace

std::filesystem::path TileRasterPath(const planning::PlannedTile& tile) {
    const std::filesystem::path result = tile.resultPath;
    switch (tile.dataType) {
    case Srtm1:
        return result;
    case Ned1:
    case Ned13:
        return result / (result.filename().string() + ".flt");
    case Nlcd2021:
        return result / (result.filename().string() + ".tif");
    case Cop30:
    case Cop90:
        return result;
    }
    return result;
}

mosaic::MosaicOptions MosaicOptionsFor(const FetchOutcome& outcome,
                                       const std::filesystem::path& output) {
    mosaic::MosaicOptions options;
    options.product = outcome.dataType;
    options.south = outcome.area.south;
    options.north = outcome.area.north;
    options.west = outcome.area.west;
    options.east = outcome.area.east;
    for (const TileResult& tile : outcome.tiles)
        options.tiles.push_back(TileRasterPath(tile.plan));
    options.output = output;
    options.metadata.product = ProductName(outcome.dataType);
    options.metadata.sourceUrl = outcome.source;
    options.metadata.fetchDate = Today();
    options.metadata.licence = Licence(outcome.dataType);
    return options;
}

bool AnyTileOnDisk(const FetchOutcome& outcome) {
    return outcome.Count(TileOutcome::Present) + outcome.Count(TileOutcome::Processed) > 0;
}

std::string DefaultMosaicFileName(const planning::Area& area, DataType type) {
    return std::string(ProductShortName(type)) + "_" + Degrees(area.south) + "_" +
           Degrees(area.north) + "_" + Degrees(area.west) + "_" + Degrees(area.east) + ".tif";
}

std::string MosaicEndText(const mosaic::MosaicResult& result, const std::string& file) {
    switch (result.status) {
    case mosaic::MosaicResult::Status::Ok: {
        std::string text = "Raster of the box: " + file;
        const std::size_t missing = result.missingTiles.size();
        if (missing > 0)
            text += " (" + std::to_string(missing) + (missing == 1 ? " tile" : " tiles") +
                    " not on disk left as nodata)";
        return text;
    }
    case mosaic::MosaicResult::Status::Cancelled:
        return "The raster of the box was cancelled; nothing was written.";
    case mosaic::MosaicResult::Status::Failed:
        return "No raster of the box: " + result.reason;
    }
    return {};
}
