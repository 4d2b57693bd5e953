#include "mosaic/Mosaic.h"

#include "mosaic/AreaCut.h"
#include "mosaic/BoxWindow.h"
#include "mosaic/CogWrite.h"
#include "mosaic/CombinedVrt.h"
#include "mosaic/ContributionCheck.h"
#include "mosaic/GdalSupport.h"
#include "mosaic/GridFloatWrite.h"
#include "mosaic/OntoGrid.h"
#include "mosaic/OutputSteps.h"
#include "mosaic/ProductFrame.h"
#include "mosaic/RasterGrid.h"
#include "mosaic/StepNotes.h"
#include "mosaic/TemporaryOutput.h"
#include "mosaic/TileInputs.h"
#include "mosaic/TileSurvey.h"
#include "mosaic/WarpFiles.h"
#include "mosaic/WriteFailure.h"
#include "planning/Products.h"
#include "platform/Utf8Path.h"

#include <cpl_string.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace fs = std::filesystem;
using namespace mosaic_detail;

namespace mosaic {

namespace {

// One row of 512-cell COG blocks across a box of 4 x 4 tiles of 1/3" (40000 Float32 cells)
// fits; what the mosaic holds then grows with the box's width, never with its count of tiles.
constexpr std::int64_t BlockCacheBytes = 128ll << 20;

using Items = std::vector<std::pair<std::string, std::string>>;

Items MetadataItems(const MosaicOptions& options, const std::vector<std::string>& notes) {
    const MosaicMetadata& m = options.metadata;
    const std::string datum =
        m.verticalDatum.empty() ? DefaultVerticalDatum(options.product) : m.verticalDatum;
    std::string changes;
    for (const std::string& note : notes)
        changes += (changes.empty() ? "" : "; ") + note;
    Items items;
    for (const auto& [key, value] :
         {std::pair<const char*, const std::string&>{"PRODUCT", m.product},
          {"SOURCE_URL", m.sourceUrl},
          {"VERTICAL_DATUM", datum},
          {"FETCH_DATE", m.fetchDate},
          {"LICENCE", m.licence},
          {"RESAMPLING", changes}})
        if (!value.empty())
            items.emplace_back(key, value);
    if (options.settings.heights == Heights::Ellipsoidal) {
        const mosaic_detail::Geoid* geoid =
            GeoidOf(planning::ProductOf(options.product).verticalEpsg);
        for (auto& [key, value] : items)
            if (key == "VERTICAL_DATUM")
                value = "ellipsoid";
        if (geoid)
            items.emplace_back("GEOID_REMOVED",
                               std::string(geoid->name) + " (" + geoid->grid + ")");
    }
    return items;
}

std::string Failure(const std::string& what, const GdalMessages& messages) {
    return messages.LastError().empty() ? what + "." : what + ": " + messages.LastError();
}

// The cells the plan's tiles hold: where cells are centred on whole degrees (Copernicus), the
// cells on a whole-degree east or south edge of the box belong to tiles east and south of it,
// which were not planned.
GridCells PlannedCells(const MosaicOptions& options, const RasterGrid& grid, GridCells cells) {
    if (!planning::ProductOf(options.product).cellsCentredOnWholeDegrees)
        return cells;
    const GridCells planned = CellsWithCentresIn(
        grid, std::floor(options.west), std::floor(options.south) + grid.cellY / 2,
        std::ceil(options.east) - grid.cellX / 2, std::ceil(options.north));
    const long long first = std::max(cells.firstColumn, planned.firstColumn);
    const long long last =
        std::min(cells.firstColumn + cells.columns, planned.firstColumn + planned.columns);
    const long long top = std::max(cells.firstRow, planned.firstRow);
    const long long bottom = std::min(cells.firstRow + cells.rows, planned.firstRow + planned.rows);
    return {first, top, std::max(0ll, last - first), std::max(0ll, bottom - top)};
}

// A grid for tiles none of which is in the product's CRS: the product's own where it has one,
// else the one GDAL suggests for the first tile.
bool GridForOthers(const SurveyedTile& tile, const ProductFrame& frame, OGRSpatialReferenceH srs,
                   RasterGrid& grid) {
    std::array<double, 4> footprint{};
    double suggested = 0;
    if (!FootprintIn(tile, srs, footprint, suggested))
        return false;
    const double cell = frame.nativeCell > 0 ? frame.nativeCell : suggested;
    const double origin = frame.nativeCell > 0 ? frame.nativeOrigin : 0;
    grid = {std::floor((footprint[0] - origin) / cell) * cell + origin,
            std::ceil((footprint[3] - origin) / cell) * cell + origin, cell, cell};
    return true;
}

const char* WarpMethod(Resampling resampling) {
    switch (resampling) {
    case Resampling::Nearest:
        return "near";
    case Resampling::Bilinear:
        return "bilinear";
    case Resampling::Cubic:
        return "cubic";
    }
    return "bilinear";
}

// What one build carries from step to step; a step that fails leaves its reason in `result`.
struct Build {
    Build(const MosaicOptions& options, MosaicResult& result, GdalMessages& messages)
        : options(options), result(result), messages(messages) {}

    const MosaicOptions& options;
    MosaicResult& result;
    GdalMessages& messages;
    bool asVrt = false;
    ProductFrame frame;
    TileInputs inputs; // the GDAL names the tiles are read by, valid while the build runs
    std::vector<SurveyedTile> tiles;
    std::size_t badOnDisk = 0; // tiles on disk that are no raster of the product
    SrsPtr horizontal;
    SrsPtr rasterSrs;
    double window[4] = {};
    RasterGrid grid;
    GridCells cells;
    OutputTarget target; // where the settings take the raster, when they do
    int width = 0;       // the raster as written
    int height = 0;
    std::filesystem::path filledMask; // beside the temporary output, when voids were filled
};

// What can be refused before GDAL is touched: the output's name, an empty box, an area for a VRT.
bool CheckRequest(const MosaicOptions& options, MosaicResult& result) {
    result.reason = CheckMosaicOutput(options.output);
    if (!result.reason.empty())
        return false;
    if (!(options.south < options.north && options.west < options.east)) {
        result.reason = "The box is empty: its south must lie below its north, its west left of "
                        "its east.";
        return false;
    }
    if (options.area && IsVrtOutput(options.output)) {
        result.reason = kAreaNeedsTiffText;
        return false;
    }
    result.reason = CheckRasterSettings(options.settings, options.product, options.output);
    return result.reason.empty();
}

// The tiles on disk that are rasters of the product, the nodata they share and the CRS.
bool SurveyBoxTiles(Build& build) {
    MosaicResult& result = build.result;
    TileInputs& inputs = build.inputs;
    if (!inputs.Collect(build.options.tiles, build.options.tileFolder, build.asVrt, result.reason))
        return false;
    result.missingTiles = inputs.Missing();
    std::vector<BadTileFound> bad;
    SurveyTiles(inputs.Names(), inputs.Present(), build.options.tileFolder, build.frame,
                build.tiles, bad);
    build.badOnDisk = bad.size();
    for (BadTileFound& tile : bad)
        result.badTiles.push_back({std::move(tile.path), std::move(tile.reason)});
    if (build.tiles.empty()) {
        result.reason = result.badTiles.empty()
                            ? "No tile of the box is on disk, so no raster of the box was made."
                            : "No tile of the box on disk is a raster of the product, so no "
                              "raster of the box was made.";
        return false;
    }
    // Land cover keeps the nodata its tiles declare.
    if (build.frame.categorical)
        for (const SurveyedTile& tile : build.tiles)
            if (tile.hasNodata) {
                build.frame.nodata = tile.nodata;
                break;
            }
    result.nodata = build.frame.nodata;
    build.horizontal = HorizontalSrs(build.frame);
    build.rasterSrs = RasterSrs(build.frame);
    if (!build.horizontal || !build.rasterSrs) {
        result.reason = "GDAL does not know the CRS " + result.crs + ".";
        return false;
    }
    return true;
}

// A box across the antimeridian runs on past 180 (178 to 182): the tiles west of it, named from
// -180, lie there too, a whole turn east, so that the raster is one grid across the line.
void PlaceTilesPast180(Build& build) {
    if (build.options.east <= 180 || !OSRIsGeographic(build.horizontal.get()))
        return;
    for (SurveyedTile& tile : build.tiles)
        if (tile.productCrs && tile.East() <= build.options.west)
            tile.transform[0] += 360;
}

// The box in the tiles' coordinates and the grid the raster takes.
bool PlaceGrid(Build& build) {
    if (!ProjectedWindow(build.horizontal.get(), build.options, build.window)) {
        build.result.reason =
            Failure("The box cannot be placed in the tiles' coordinates", build.messages);
        return false;
    }
    if (!FinestGrid(build.tiles, build.window, build.grid) &&
        !GridForOthers(build.tiles[0], build.frame, build.horizontal.get(), build.grid)) {
        build.result.reason =
            Failure("The tile " + build.tiles[0].path.string() +
                        " cannot be placed in the product's CRS " + CrsName(build.frame),
                    build.messages);
        return false;
    }
    return true;
}

// Every tile that reaches the box, on the raster's grid: kept as it is where it already lies on
// it, else warped; one that cannot be warped is a bad tile.
bool BringOntoGrid(Build& build, WarpFiles& warpFiles, StepNotes& notes) {
    std::vector<SurveyedTile>& tiles = build.tiles;
    for (auto tile = tiles.begin(); tile != tiles.end();) {
        // A tile beside the box gives it no cell: it is neither warped nor read.
        if (tile->productCrs && !Reaches(*tile, build.window)) {
            tile = tiles.erase(tile);
            continue;
        }
        if (tile->productCrs && build.grid.Holds(*tile)) {
            notes.Kept(*tile);
            ++tile;
            continue;
        }
        const SurveyedTile before = *tile;
        const bool classes =
            build.frame.categorical || build.options.resampling == Resampling::Nearest;
        const char* method = classes ? "near" : WarpMethod(build.options.resampling);
        const std::string name = warpFiles.NameFor(tile->path, build.grid, method);
        if (WarpOntoGrid(*tile, build.grid, build.horizontal.get(), tile->productCrs, method,
                         build.frame.nodata, name)) {
            tile->overviewFactors.clear(); // the warped tile's are not the tile's own
            notes.Changed(before);
            ++tile;
            continue;
        }
        build.result.badTiles.push_back(
            {tile->path, Failure("cannot be brought onto the raster's grid", build.messages)});
        tile = tiles.erase(tile);
    }
    if (tiles.empty()) {
        build.result.reason =
            build.result.badTiles.size() > build.badOnDisk
                ? "No tile of the box on disk can be brought onto the raster's grid."
                : "The box does not overlap any tile on disk.";
        return false;
    }
    return true;
}

// The box's cells, which some tile must overlap, and room for them beside the output.
bool CheckCellsAndSpace(Build& build) {
    build.cells = PlannedCells(build.options, build.grid, CoveringCells(build.grid, build.window));
    const GridCells& cells = build.cells;
    const auto extent = ExtentOf(build.grid, cells);
    const bool overlaps =
        cells.columns > 0 && cells.rows > 0 &&
        std::any_of(build.tiles.begin(), build.tiles.end(), [&](const SurveyedTile& tile) {
            return tile.West() < extent[2] && tile.East() > extent[0] && tile.South() < extent[3] &&
                   tile.North() > extent[1];
        });
    if (!overlaps) {
        build.result.reason = "The box does not overlap any tile on disk.";
        return false;
    }
    if (build.asVrt)
        return true;
    build.result.reason =
        SpaceProblem(build.options.output,
                     cells.columns * cells.rows * GDALGetDataTypeSizeBytes(build.frame.cellType));
    return build.result.reason.empty();
}

CombinedRaster CombinedOf(const Build& build) {
    return {build.grid,
            build.cells,
            WktOf(build.rasterSrs.get()),
            build.rasterSrs.get(),
            build.frame.cellType,
            build.frame.nodata,
            MetadataItems(build.options, build.result.notes),
            build.frame.categorical};
}

// An area leaves the cells outside it nodata: cut on the combined raster's own grid.
bool CutCombined(Build& build, DatasetPtr& source) {
    std::string why;
    const CellWindow whole{0, 0, static_cast<int>(build.cells.columns),
                           static_cast<int>(build.cells.rows)};
    if (CutToArea(source, whole, *build.options.area, why))
        return true;
    build.result.reason = Failure("The raster cannot be cut to the area: " + why, build.messages);
    return false;
}

// About 4096 x 4096 cells.
constexpr long long OverviewThreadsFromCells = 16LL << 20;

// The front end's progress for the part of a build from `from` to `to`.
MosaicProgress PartOf(const ProgressRelay& relay, double from, double to) {
    return [&relay, from, to](double fraction) {
        return ProgressRelay::Call(from + (to - from) * fraction, nullptr,
                                   const_cast<ProgressRelay*>(&relay)) != 0;
    };
}

// The settings' steps on the combined raster: voids filled, cut to the area, the geoid taken
// off, warped onto the output grid. False with a reason when one failed.
bool SettingsSteps(Build& build, DatasetPtr& source, StageFiles& stages, ProgressRelay& relay,
                   DatasetPtr& voids) {
    const RasterSettings& settings = build.options.settings;
    MosaicResult& result = build.result;
    const auto failed = [&](const std::string& what) {
        result.reason = relay.cancelled ? "" : Failure(what, build.messages);
        return false;
    };
    const MosaicProgress fillProgress = PartOf(relay, 0, 0.3);
    ProgressRelay fillRelay{&fillProgress};
    if (settings.fillVoidsDistance > 0 &&
        !FillVoids(source, settings.fillVoidsDistance, stages, voids, fillRelay)) {
        relay.cancelled = fillRelay.cancelled;
        return failed("The voids of the raster cannot be filled");
    }
    if (build.options.area && !CutCombined(build, source))
        return false;
    if (voids && (result.filledCells = MarkFilled(voids.get(), source.get())) < 0)
        return failed("The filled cells cannot be told");
    if (settings.heights == Heights::Ellipsoidal) {
        const Geoid* geoid = GeoidOf(build.frame.verticalEpsg);
        if (!geoid || !TakeOffGeoid(source, build.frame, *geoid))
            return failed("The geoid cannot be taken off the heights");
        result.geoidRemoved = geoid->name;
    }
    if (!settings.grid.Any())
        return true;
    const bool classes = build.frame.categorical || build.options.resampling == Resampling::Nearest;
    const MosaicProgress warpProgress = PartOf(relay, 0.3, 0.6);
    ProgressRelay warpRelay{&warpProgress};
    if (!WarpOntoTarget(source, build.target, settings.grid,
                        classes ? "near" : WarpMethod(build.options.resampling), stages,
                        warpRelay)) {
        relay.cancelled = warpRelay.cancelled;
        return failed("The raster cannot be warped onto the output grid");
    }
    if (voids && (!WarpMaskOnto(voids, build.target, source.get(), stages) ||
                  (result.filledCells = MarkFilled(voids.get(), source.get())) < 0))
        return failed("The filled cells cannot be brought onto the output grid");
    return true;
}

// The raster at `path`: the combined VRT itself, or a COG of it. False with a reason when a
// step on the way failed; `written` says whether the raster was written.
bool WriteRaster(Build& build, WarpFiles& warpFiles, const fs::path& path, ProgressRelay& relay,
                 bool& written) {
    const CombinedRaster combined = CombinedOf(build);
    build.messages.ForgetErrors();
    build.width = static_cast<int>(build.cells.columns);
    build.height = static_cast<int>(build.cells.rows);
    if (build.asVrt) {
        // Named from where it will lie; the temporary lies in the same folder.
        written = WriteGdalFile(path.string(), CombinedVrt(build.tiles, combined,
                                                           OutputFolder(build.options.output))) &&
                  ProgressRelay::Call(1.0, nullptr, &relay);
        return true;
    }
    // Every core pays for a large raster's overviews; a small one's are done before a pool of
    // them is even busy, and only pay its start.
    std::optional<AllCoresForOverviews> threads;
    if (build.cells.columns * build.cells.rows >= OverviewThreadsFromCells)
        threads.emplace();
    const std::string name = warpFiles.NameFor("combined", build.grid, "");
    written = WriteGdalFile(name, CombinedVrt(build.tiles, combined, {}));
    DatasetPtr source(written ? GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                           nullptr, nullptr)
                              : nullptr);
    if (!source)
        return true;
    StageFiles stages(path.parent_path());
    DatasetPtr voids;
    if (!SettingsSteps(build, source, stages, relay, voids)) {
        written = false;
        return relay.cancelled;
    }
    build.width = GDALGetRasterXSize(source.get());
    build.height = GDALGetRasterYSize(source.get());
    Items items = combined.metadata;
    if (voids) {
        items.emplace_back("FILLED_CELLS", std::to_string(build.result.filledCells));
        items.emplace_back("FILL_MAX_DISTANCE",
                           std::to_string(build.options.settings.fillVoidsDistance));
        build.filledMask = path.parent_path() / FilledMaskPath(build.options.output).filename();
        const char* compress[] = {"COMPRESS=DEFLATE", "TILED=YES", nullptr};
        DatasetPtr mask(GDALCreateCopy(
            GDALGetDriverByName("GTiff"), platform::Utf8FromPath(build.filledMask).c_str(),
            voids.get(), FALSE, const_cast<char**>(compress), nullptr, nullptr));
        if (!mask) {
            written = false;
            return true;
        }
        GDALSetMetadataItem(mask.get(), "FILLED_CELLS_OF",
                            platform::Utf8FromPath(build.options.output.filename()).c_str(),
                            nullptr);
    }
    const MosaicProgress cogProgress = PartOf(relay, build.options.settings.Any() ? 0.6 : 0, 1);
    ProgressRelay cogRelay{&cogProgress};
    if (IsGridFloatOutput(path)) {
        std::string why;
        written =
            WriteGridFloat(source.get(), path, why) && ProgressRelay::Call(1.0, nullptr, &cogRelay);
        if (!written && !why.empty()) {
            build.result.reason =
                "The raster of the box cannot be written as GridFloat: " + why + ".";
            return false;
        }
    } else {
        written = WriteCog(source.get(), build.frame.categorical, items, path, cogRelay);
    }
    relay.cancelled = relay.cancelled || cogRelay.cancelled;
    return true;
}

// What was written: not cancelled, not failed, and holding cells of every tile.
bool CheckMade(Build& build, const fs::path& path, const ProgressRelay& relay, bool written) {
    MosaicResult& result = build.result;
    if (relay.cancelled) {
        result.status = MosaicResult::Status::Cancelled;
        result.reason.clear();
        return false;
    }
    if (!written || build.messages.Failed()) {
        result.reason = WriteFailure(build.messages, build.options.output);
        return false;
    }
    const RasterSettings& settings = build.options.settings;
    ContributionRules rules;
    if (build.options.area)
        rules.kept = AreaHolds(*build.options.area, build.horizontal.get());
    // Heights above the ellipsoid differ from the tile's own by the geoid at every cell, and
    // resampled cells are no tile's own.
    rules.sameValues = settings.heights == Heights::Orthometric && !settings.grid.Any();
    SrsPtr rasterSrs;
    if (settings.grid.Any()) {
        rasterSrs = HorizontalPart(build.target.srs.get());
        rules.tilesSrs = build.horizontal.get();
        rules.rasterSrs = rasterSrs.get();
        rules.warpedExtent = ExtentOf(build.grid, build.cells);
    }
    const std::string lost = FirstTileWithoutCells(path, build.tiles, rules);
    if (lost.empty())
        return true;
    result.reason = "The raster of the box is not complete: " + lost + ".";
    return false;
}

// GDAL's warnings among the notes, the raster put in place and its size told.
void Compose(Build& build, TemporaryOutput& temporary, WarpFiles& warpFiles) {
    MosaicResult& result = build.result;
    for (const std::string& warning : build.messages.Warnings())
        if (std::find(result.notes.begin(), result.notes.end(), "GDAL warned: " + warning) ==
            result.notes.end())
            result.notes.push_back("GDAL warned: " + warning);
    if (IsGridFloatOutput(build.options.output)) {
        // The header and the .prj first: a .flt is never there without them.
        for (const auto& beside : {HeaderOf, ProjectionOf}) {
            std::error_code ec;
            fs::rename(beside(temporary.Path()), beside(build.options.output), ec);
            if (ec) {
                result.reason = "The raster of the box cannot be put in place: " +
                                beside(build.options.output).string();
                return;
            }
        }
    }
    if (!temporary.Publish()) {
        result.reason =
            "The raster of the box cannot be put in place: " + build.options.output.string();
        return;
    }
    if (!build.filledMask.empty()) {
        std::error_code ec;
        const fs::path beside = FilledMaskPath(build.options.output);
        fs::rename(build.filledMask, beside, ec);
        if (ec) {
            result.reason = "The cells filled cannot be put in place: " + beside.string();
            return;
        }
        result.filledMask = beside;
    }
    warpFiles.KeepLasting();
    result.status = MosaicResult::Status::Ok;
    result.width = build.width;
    result.height = build.height;
}

// The raster of the box once its grid and cells are known: written beside the output, checked
// and put in place.
void WriteAndPublish(Build& build, WarpFiles& warpFiles, const MosaicProgress& progress) {
    ProgressRelay relay{&progress};
    TemporaryOutput temporary(build.options.output, !build.asVrt);
    if (temporary.Path().empty()) {
        build.result.reason = "The raster of the box cannot be written beside " +
                              build.options.output.string() + ": " +
                              WriteCause(errno, build.options.output) + ".";
        return;
    }
    bool written = false;
    if (WriteRaster(build, warpFiles, temporary.Path(), relay, written) &&
        CheckMade(build, temporary.Path(), relay, written))
        Compose(build, temporary, warpFiles);
}

// Whether every block of the raster GDAL knows as `name` reads, band by band, a few rows of
// blocks at a time.
bool ReadsWhole(const std::string& name) {
    const DatasetPtr dataset(
        GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!dataset)
        return false;
    const int columns = GDALGetRasterXSize(dataset.get()), rows = GDALGetRasterYSize(dataset.get());
    for (int index = 1; index <= GDALGetRasterCount(dataset.get()); ++index) {
        GDALRasterBandH band = GDALGetRasterBand(dataset.get(), index);
        int blockColumns = 0, blockRows = 0;
        GDALGetBlockSize(band, &blockColumns, &blockRows);
        const int step = std::max(1, blockRows) * 4;
        std::vector<double> cells(static_cast<std::size_t>(columns) * step);
        for (int row = 0; row < rows; row += step) {
            const int count = std::min(step, rows - row);
            if (GDALRasterIO(band, GF_Read, 0, row, columns, count, cells.data(), columns, count,
                             GDT_Float64, 0, 0) != CE_None)
                return false;
        }
    }
    return true;
}

// A tile whose blocks do not decode (spoilt on disk, its length whole) is found only when the
// raster reads it: once writing failed, the tile GDAL's failure names, or else the first that
// does not read whole, is named as a bad tile and left out, so that the raster can be made of
// the others. False when no tile is to blame, or none is left.
bool LeaveOutUnreadableTile(Build& build) {
    const std::vector<std::string> errors = build.messages.Errors();
    auto named =
        std::find_if(build.tiles.begin(), build.tiles.end(), [&](const SurveyedTile& tile) {
            return std::any_of(errors.begin(), errors.end(), [&](const std::string& error) {
                return error.find(tile.name) != std::string::npos;
            });
        });
    if (named == build.tiles.end())
        named = std::find_if(build.tiles.begin(), build.tiles.end(),
                             [](const SurveyedTile& tile) { return !ReadsWhole(tile.name); });
    if (named == build.tiles.end())
        return false;
    const std::string why = !errors.empty() ? errors.front() : build.messages.LastError();
    build.result.badTiles.push_back(
        {named->path, kUnreadableTileText + (why.empty() ? "a block does not decode" : why)});
    build.tiles.erase(named);
    if (build.tiles.empty())
        return false;
    build.messages.ForgetErrors();
    build.result.reason.clear();
    return true;
}

} // namespace

MosaicResult BuildMosaic(const MosaicOptions& options, const MosaicProgress& progress) {
    MosaicResult result;
    if (!CheckRequest(options, result))
        return result;
    RegisterDrivers();
    GdalMessages messages;
    const BoundedBlockCache cache(BlockCacheBytes);
    RemoveAbandonedOutputs(options.output);
    Build build(options, result, messages);
    build.asVrt = IsVrtOutput(options.output);
    build.frame = FrameOf(options.product);
    result.crs = CrsName(build.frame);
    if (!SurveyBoxTiles(build))
        return result;
    PlaceTilesPast180(build);
    if (!PlaceGrid(build))
        return result;
    if (options.settings.Any()) {
        build.target = TargetOf(options.settings, build.frame, result.reason);
        if (!result.reason.empty())
            return result;
        if (options.settings.grid.Any() || options.settings.heights == Heights::Ellipsoidal)
            result.crs = CrsText(build.target.srs.get());
    }
    WarpFiles warpFiles(options.output, build.asVrt);
    StepNotes notes(build.grid, build.frame, options.resampling);
    if (!BringOntoGrid(build, warpFiles, notes) || !CheckCellsAndSpace(build))
        return result;
    result.notes = notes.Sentences();
    do
        WriteAndPublish(build, warpFiles, progress);
    while (!result.Ok() && result.status != MosaicResult::Status::Cancelled &&
           LeaveOutUnreadableTile(build));
    return result;
}

} // namespace mosaic
