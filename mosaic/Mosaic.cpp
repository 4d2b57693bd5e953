#include "mosaic/Mosaic.h"

#include "mosaic/AreaCut.h"
#include "mosaic/BoxWindow.h"
#include "mosaic/CombinedVrt.h"
#include "mosaic/ContributionCheck.h"
#include "mosaic/GdalSupport.h"
#include "mosaic/OntoGrid.h"
#include "mosaic/ProductFrame.h"
#include "mosaic/RasterGrid.h"
#include "mosaic/StepNotes.h"
#include "mosaic/TemporaryOutput.h"
#include "mosaic/TileInputs.h"
#include "mosaic/TileSurvey.h"
#include "mosaic/WriteFailure.h"

#include <cpl_string.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

namespace fs = std::filesystem;
using namespace mosaic_detail;

namespace mosaic {

namespace {

// One row of 512-cell COG blocks across a box of 4 x 4 tiles of 1/3" (40000 Float32 cells)
// fits; what the mosaic holds then grows with the box's width, never with its count of tiles.
constexpr std::int64_t BlockCacheBytes = 128ll << 20;

bool IsVrt(const fs::path& output) {
    std::string extension = output.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".vrt";
}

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
    return items;
}

// Carries the front end's callback through GDAL's and remembers that it asked to stop.
struct ProgressRelay {
    const MosaicProgress* progress = nullptr;
    bool cancelled = false;

    static int CPL_STDCALL Call(double fraction, const char*, void* data) {
        auto* self = static_cast<ProgressRelay*>(data);
        if (self->progress && *self->progress && !(*self->progress)(std::clamp(fraction, 0., 1.)))
            self->cancelled = true;
        return !self->cancelled;
    }
};

struct TranslateOptionsFree {
    void operator()(GDALTranslateOptions* options) const { GDALTranslateOptionsFree(options); }
};
using TranslateOptionsPtr = std::unique_ptr<GDALTranslateOptions, TranslateOptionsFree>;

// Closing a written dataset flushes it; a full disk shows here.
bool CloseWritten(DatasetPtr& dataset) {
    CPLErrorReset();
    dataset.reset();
    return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

// A cloud-optimised GeoTIFF of `tiles`, written with every core. False when not written (or
// cancelled, as `relay` says).
bool WriteCog(GDALDatasetH tiles, bool categorical, const Items& items, const fs::path& path,
              ProgressRelay& relay) {
    GDALRasterBandH band = GDALGetRasterBand(tiles, 1);
    ArgumentList arguments;
    for (const char* argument :
         {"-of", "COG", "-co", "COMPRESS=DEFLATE", "-co", "NUM_THREADS=ALL_CPUS", "-co"})
        arguments.Add(argument);
    arguments.Add(GDALDataTypeIsFloating(GDALGetRasterDataType(band)) ? "PREDICTOR=3"
                                                                      : "PREDICTOR=2");
    arguments.Add("-co");
    // Class codes are never averaged, heights are.
    arguments.Add(categorical ? "RESAMPLING=NEAREST" : "RESAMPLING=AVERAGE");
    for (const auto& [key, value] : items) {
        arguments.Add("-mo");
        arguments.Add(key + "=" + value);
    }
    TranslateOptionsPtr options(GDALTranslateOptionsNew(arguments.Get(), nullptr));
    if (!options)
        return false;
    GDALTranslateOptionsSetProgress(options.get(), ProgressRelay::Call, &relay);
    DatasetPtr written(GDALTranslate(path.c_str(), tiles, options.get(), nullptr));
    return written && CloseWritten(written);
}

std::string Failure(const std::string& what, const GdalMessages& messages) {
    return messages.LastError().empty() ? what + "." : what + ": " + messages.LastError();
}

// The cells the plan's tiles hold: Copernicus cells are centred on whole degrees, so the cells
// on a whole-degree east or south edge of the box belong to tiles east and south of it, which
// were not planned.
GridCells PlannedCells(const MosaicOptions& options, const RasterGrid& grid, GridCells cells) {
    if (options.product != Cop30 && options.product != Cop90)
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

// The warped tiles' VRTs: in GDAL's memory files while a COG is built, gone with this object;
// beside a VRT output for good, those this build made gone too unless it was put in place.
class WarpFiles {
public:
    WarpFiles(const fs::path& output, bool lasting) : m_output(output), m_lasting(lasting) {}
    ~WarpFiles() {
        if (m_kept)
            return;
        for (const std::string& name : m_made)
            VSIUnlink(name.c_str());
    }
    WarpFiles(const WarpFiles&) = delete;
    WarpFiles& operator=(const WarpFiles&) = delete;
    std::string NameFor(const fs::path& tile, const RasterGrid& grid, const std::string& method) {
        static std::atomic<unsigned> counter{0};
        const std::string name =
            m_lasting ? LastingGridName(m_output, tile, grid, method)
                      : "/vsimem/kestrune-mosaic-warp-" + std::to_string(counter++) + ".vrt";
        // The same name holds the same text: one kept from an earlier build stays.
        std::error_code ec;
        if (!m_lasting || !fs::exists(name, ec))
            m_made.push_back(name);
        return name;
    }
    void KeepLasting() { m_kept = m_lasting; }

private:
    fs::path m_output;
    bool m_lasting;
    bool m_kept = false;
    std::vector<std::string> m_made;
};

} // namespace

MosaicResult BuildMosaic(const MosaicOptions& options, const MosaicProgress& progress) {
    MosaicResult result;
    result.reason = CheckMosaicOutput(options.output);
    if (!result.reason.empty())
        return result;
    if (!(options.south < options.north && options.west < options.east)) {
        result.reason = "The box is empty: its south must lie below its north, its west left of "
                        "its east.";
        return result;
    }

    if (options.area && IsVrt(options.output)) {
        result.reason = kAreaNeedsTiffText;
        return result;
    }

    RegisterDrivers();
    GdalMessages messages;
    const BoundedBlockCache cache(BlockCacheBytes);
    RemoveAbandonedOutputs(options.output);
    const bool asVrt = IsVrt(options.output);
    ProductFrame frame = FrameOf(options.product);
    result.crs = CrsName(frame);
    TileInputs inputs;
    if (!inputs.Collect(options.tiles, asVrt, result.reason))
        return result;
    result.missingTiles = inputs.Missing();
    std::vector<SurveyedTile> tiles;
    std::vector<BadTileFound> bad;
    SurveyTiles(inputs.Names(), inputs.Present(), frame, tiles, bad);
    for (BadTileFound& tile : bad)
        result.badTiles.push_back({std::move(tile.path), std::move(tile.reason)});
    if (tiles.empty()) {
        result.reason = result.badTiles.empty()
                            ? "No tile of the box is on disk, so no raster of the box was made."
                            : "No tile of the box on disk is a raster of the product, so no "
                              "raster of the box was made.";
        return result;
    }
    // Land cover keeps the nodata its tiles declare.
    if (frame.categorical)
        for (const SurveyedTile& tile : tiles)
            if (tile.hasNodata) {
                frame.nodata = tile.nodata;
                break;
            }
    result.nodata = frame.nodata;
    const SrsPtr horizontal = HorizontalSrs(frame);
    const SrsPtr rasterSrs = RasterSrs(frame);
    if (!horizontal || !rasterSrs) {
        result.reason = "GDAL does not know the CRS " + result.crs + ".";
        return result;
    }

    double window[4];
    if (!ProjectedWindow(horizontal.get(), options, window)) {
        result.reason = Failure("The box cannot be placed in the tiles' coordinates", messages);
        return result;
    }
    RasterGrid grid;
    if (!FinestGrid(tiles, window, grid) &&
        !GridForOthers(tiles[0], frame, horizontal.get(), grid)) {
        result.reason = Failure("The tile " + tiles[0].path.string() +
                                    " cannot be placed in the product's CRS " + CrsName(frame),
                                messages);
        return result;
    }
    WarpFiles warpFiles(options.output, asVrt);
    StepNotes notes(grid, frame, options.resampling);
    for (auto tile = tiles.begin(); tile != tiles.end();) {
        // A tile beside the box gives it no cell: it is neither warped nor read.
        if (tile->productCrs && !Reaches(*tile, window)) {
            tile = tiles.erase(tile);
            continue;
        }
        if (tile->productCrs && grid.Holds(*tile)) {
            notes.Kept(*tile);
            ++tile;
            continue;
        }
        const SurveyedTile before = *tile;
        const bool classes = frame.categorical || options.resampling == Resampling::Nearest;
        const char* method = classes ? "near" : WarpMethod(options.resampling);
        const std::string name = warpFiles.NameFor(tile->path, grid, method);
        if (WarpOntoGrid(*tile, grid, horizontal.get(), tile->productCrs, method, frame.nodata,
                         name)) {
            notes.Changed(before);
            ++tile;
            continue;
        }
        result.badTiles.push_back(
            {tile->path, Failure("cannot be brought onto the raster's grid", messages)});
        tile = tiles.erase(tile);
    }
    if (tiles.empty()) {
        result.reason = result.badTiles.size() > bad.size()
                            ? "No tile of the box on disk can be brought onto the raster's grid."
                            : "The box does not overlap any tile on disk.";
        return result;
    }

    const GridCells cells = PlannedCells(options, grid, CoveringCells(grid, window));
    const auto extent = ExtentOf(grid, cells);
    const bool overlaps = cells.columns > 0 && cells.rows > 0 &&
                          std::any_of(tiles.begin(), tiles.end(), [&](const SurveyedTile& tile) {
                              return tile.West() < extent[2] && tile.East() > extent[0] &&
                                     tile.South() < extent[3] && tile.North() > extent[1];
                          });
    if (!overlaps) {
        result.reason = "The box does not overlap any tile on disk.";
        return result;
    }
    if (!asVrt) {
        const std::string space = SpaceProblem(
            options.output, cells.columns * cells.rows * GDALGetDataTypeSizeBytes(frame.cellType));
        if (!space.empty()) {
            result.reason = space;
            return result;
        }
    }
    result.notes = notes.Sentences();

    ProgressRelay relay{&progress};
    TemporaryOutput temporary(options.output, !asVrt);
    if (temporary.Path().empty()) {
        result.reason = "The raster of the box cannot be written beside " +
                        options.output.string() + ": " + WriteCause(errno, options.output) + ".";
        return result;
    }
    CombinedRaster combined{grid,
                            cells,
                            WktOf(rasterSrs.get()),
                            rasterSrs.get(),
                            frame.cellType,
                            frame.nodata,
                            MetadataItems(options, result.notes)};
    messages.ForgetErrors();
    bool written = false;
    if (asVrt) {
        // Named from where it will lie; the temporary lies in the same folder.
        written = WriteGdalFile(temporary.Path().string(),
                                CombinedVrt(tiles, combined, OutputFolder(options.output))) &&
                  ProgressRelay::Call(1.0, nullptr, &relay);
    } else {
        const AllCoresForOverviews threads;
        const std::string name = warpFiles.NameFor("combined", grid, "");
        written = WriteGdalFile(name, CombinedVrt(tiles, combined, {}));
        DatasetPtr source(written ? GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                               nullptr, nullptr, nullptr)
                                  : nullptr);
        // An area leaves the cells outside it nodata: cut on the combined raster's own grid.
        if (source && options.area) {
            std::string why;
            if (!CutToArea(
                    source,
                    CellWindow{0, 0, static_cast<int>(cells.columns), static_cast<int>(cells.rows)},
                    *options.area, why)) {
                result.reason = Failure("The raster cannot be cut to the area: " + why, messages);
                return result;
            }
        }
        written = source && WriteCog(source.get(), frame.categorical, combined.metadata,
                                     temporary.Path(), relay);
    }
    if (relay.cancelled) {
        result.status = MosaicResult::Status::Cancelled;
        result.reason.clear();
        return result;
    }
    if (!written || messages.Failed()) {
        result.reason = WriteFailure(messages, options.output);
        return result;
    }
    const std::string lost =
        FirstTileWithoutCells(temporary.Path(), tiles,
                              options.area ? AreaHolds(*options.area, horizontal.get())
                                           : std::function<bool(double, double)>{});
    if (!lost.empty()) {
        result.reason = "The raster of the box is not complete: " + lost + ".";
        return result;
    }
    for (const std::string& warning : messages.Warnings())
        if (std::find(result.notes.begin(), result.notes.end(), "GDAL warned: " + warning) ==
            result.notes.end())
            result.notes.push_back("GDAL warned: " + warning);
    if (!temporary.Publish()) {
        result.reason = "The raster of the box cannot be put in place: " + options.output.string();
        return result;
    }
    warpFiles.KeepLasting();
    result.status = MosaicResult::Status::Ok;
    result.width = static_cast<int>(cells.columns);
    result.height = static_cast<int>(cells.rows);
    return result;
}

} // namespace mosaic
