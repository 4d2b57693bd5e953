/*
 * Makes one raster of a fetch's box and words what became of it. RunRasterStep leads: it asks the
 * cells whether there is anything to build, fills the options from the outcome, has the cells
 * build, and turns the result into text with MosaicEndText. TilesOnDisk is the source of cells
 * that works from whole tiles; after the build it also moves unreadable ones aside. The relative
 * path from TileRasterPath ties the parts together: it names a tile in the options and finds it
 * again among the bad tiles.
 */
#include "app/MosaicStep.h"

#include "planning/Products.h"
#include "planning/TileOnDisk.h"
#include "platform/UtcTime.h"
#include "platform/Utf8Path.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace download;

namespace {

std::string Degrees(double value) {
    // Whole degrees as typed; a fraction, should one come, keeps its digits.
    if (value == std::floor(value))
        return std::to_string(static_cast<long>(value));
    // %g keeps six significant digits and drops trailing zeros: 38.5 stays "38.5", while
    // -105.123456 becomes "-105.123".
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    const std::tm utc = platform::UtcTime(now);
    char text[16];
    // The date is in UTC, so it does not depend on the machine's time zone; its ten characters and
    // the terminator fit the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

// A tile the raster found unreadable (a block that does not decode) is no tile: it goes aside
// as <name>.bad, so the next fetch fetches it again instead of every raster leaving it out.
void SetUnreadableTilesAside(const FetchOutcome& outcome, mosaic::MosaicResult& result) {
    for (mosaic::MosaicResult::BadTile& bad : result.badTiles) {
        // rfind from position 0 tests only the start of the reason. A tile that is bad for another
        // reason stays where it is.
        if (bad.reason.rfind(mosaic::kUnreadableTileText, 0) != 0)
            continue;
        // The path is compared first, so only the matching tile is moved. If the move fails, the
        // reason keeps its old text and does not claim a .bad file.
        for (const TileResult& tile : outcome.tiles)
            if (TileRasterPath(tile.plan) == bad.path &&
                planning::SetUnreadableTileAside(tile.plan)) {
                bad.reason += " (set aside as " + tile.plan.resultPath + ".bad)";
                break;
            }
    }
}

} // namespace

std::filesystem::path TileRasterPath(const planning::PlannedTile& tile) {
    return platform::PathFromUtf8(planning::ExpandForm(
        planning::ProductOf(tile.dataType).rasterForm, tile.code, {}, tile.resultPath));
}

std::filesystem::path TileRasterOnDisk(const planning::PlannedTile& tile) {
    return tile.outputDirectory / TileRasterPath(tile);
}

mosaic::MosaicOptions MosaicOptionsFor(const FetchOutcome& outcome,
                                       const std::filesystem::path& output) {
    // options.area keeps its default when the outcome has no shape or the shape is the whole box;
    // the four edges then describe the area alone.
    mosaic::MosaicOptions options;
    options.product = outcome.dataType;
    options.south = outcome.area.south;
    options.north = outcome.area.north;
    options.west = outcome.area.west;
    options.east = outcome.area.east;
    // A box given across the antimeridian keeps all its cells, as any box does.
    if (outcome.areaShape && !outcome.areaShape->wholeBox)
        options.area = outcome.areaShape;
    for (const TileResult& tile : outcome.tiles)
        options.tiles.push_back(TileRasterPath(tile.plan));
    options.output = output;
    // The tile paths are relative and share this one folder, so the first tile's directory stands
    // for all. Without tiles the folder keeps its default.
    if (!outcome.tiles.empty())
        options.tileFolder = outcome.tiles.front().plan.outputDirectory;
    options.metadata.product = planning::ProductOf(outcome.dataType).longName;
    options.metadata.sourceUrl = outcome.source;
    options.metadata.fetchDate = Today();
    options.metadata.licence = planning::ProductOf(outcome.dataType).licence;
    return options;
}

bool AnyTileOnDisk(const FetchOutcome& outcome) {
    return outcome.Count(TileOutcome::Present) + outcome.Count(TileOutcome::Processed) > 0;
}

// With south 51, north 53, west 179 and east 181, the east becomes 181 - 360 = -179 and the name
// ends in _51_53_179_-179.tif. An east of exactly 180 stays 180.
std::string DefaultMosaicFileName(const planning::Area& area, DataType type) {
    // A box across the antimeridian is named as --bbox gives it: its east west of its west.
    const double east = area.east > 180 ? area.east - 360 : area.east;
    return std::string(ProductShortName(type)) + "_" + Degrees(area.south) + "_" +
           Degrees(area.north) + "_" + Degrees(area.west) + "_" + Degrees(east) + ".tif";
}

std::optional<std::string> TilesOnDisk::NothingToBuild() const {
    if (AnyTileOnDisk(m_outcome))
        return std::nullopt;
    return kNoTileForMosaicText;
}

mosaic::MosaicResult TilesOnDisk::Build(const mosaic::MosaicOptions& options,
                                        const mosaic::MosaicProgress& progress) {
    mosaic::MosaicResult result = mosaic::BuildMosaic(options, progress);
    // Must follow the build, which finds the bad tiles, and come before the result is worded, so
    // that MosaicEndText shows the .bad names added here.
    SetUnreadableTilesAside(m_outcome, result);
    return result;
}

MosaicStepResult
RunRasterStep(const FetchOutcome& box, RasterCells& cells, const std::filesystem::path& output,
              const std::function<void()>& starting, const mosaic::MosaicProgress& progress,
              mosaic::Resampling resampling, const mosaic::RasterSettings& settings) {
    // Leaves before `starting` is called and without a raster result; a build that was tried and
    // failed does carry one, which tells the two apart.
    if (std::optional<std::string> nothing = cells.NothingToBuild())
        return {false, std::move(*nothing), std::nullopt};
    mosaic::MosaicOptions options = MosaicOptionsFor(box, output);
    options.resampling = resampling;
    options.settings = settings;
    if (starting)
        starting();
    mosaic::MosaicResult result = cells.Build(options, progress);
    // Worded before the result is moved into the return value. In the braces below, Ok() is
    // likewise read before the move, since a braced list is evaluated from left to right.
    std::string text = MosaicEndText(result, output.string());
    return {result.Ok(), std::move(text), std::move(result)};
}

std::string MosaicEndText(const mosaic::MosaicResult& result, const std::string& file) {
    switch (result.status) {
    case mosaic::MosaicResult::Status::Ok: {
        std::vector<std::string> parts;
        const std::size_t missing = result.missingTiles.size();
        if (missing > 0)
            parts.push_back(std::to_string(missing) + (missing == 1 ? " tile" : " tiles") +
                            " not on disk left as nodata");
        for (const auto& bad : result.badTiles)
            parts.push_back(bad.path.string() + " " + bad.reason + ", left as nodata");
        parts.insert(parts.end(), result.notes.begin(), result.notes.end());
        if (!result.geoidRemoved.empty())
            parts.push_back("heights above the ellipsoid, the " + result.geoidRemoved +
                            " geoid taken off");
        if (!result.filledMask.empty())
            parts.push_back(std::to_string(result.filledCells) +
                            (result.filledCells == 1 ? " cell" : " cells") + " of voids filled (" +
                            result.filledMask.filename().string() + " says which)");
        std::string text = "Raster of the box: " + file;
        // The first part opens the bracket and later ones follow a semicolon: two missing tiles
        // and a note "x" give "Raster of the box: f.tif (2 tiles not on disk left as nodata; x)".
        // Without parts there is no bracket to close.
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i == 0 ? " (" : "; ") + parts[i];
        return parts.empty() ? text : text + ")";
    }
    case mosaic::MosaicResult::Status::Cancelled:
        return "The raster of the box was canceled; nothing was written.";
    case mosaic::MosaicResult::Status::Failed:
        return "No raster of the box: " + result.reason;
    }
    return {};
}
