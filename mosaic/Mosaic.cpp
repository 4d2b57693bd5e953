#include "mosaic/Mosaic.h"

#include "mosaic/AreaCut.h"
#include "mosaic/BoxWindow.h"
#include "mosaic/GdalSupport.h"
#include "mosaic/TemporaryOutput.h"
#include "mosaic/TileInputs.h"
#include "planning/Products.h"

#include <cpl_string.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cctype>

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

std::vector<std::pair<std::string, std::string>> MetadataItems(const MosaicOptions& options) {
    const MosaicMetadata& m = options.metadata;
    const std::string datum =
        m.verticalDatum.empty() ? DefaultVerticalDatum(options.product) : m.verticalDatum;
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& [key, value] :
         {std::pair<const char*, const std::string&>{"PRODUCT", m.product},
          {"SOURCE_URL", m.sourceUrl},
          {"VERTICAL_DATUM", datum},
          {"FETCH_DATE", m.fetchDate},
          {"LICENCE", m.licence}})
        if (!value.empty())
            items.emplace_back(key, value);
    return items;
}

void AddWindow(ArgumentList& arguments, const char* option, std::initializer_list<double> values) {
    arguments.Add(option);
    for (double value : values) {
        char text[64];
        CPLsnprintf(text, sizeof text, "%.17g", value);
        arguments.Add(text);
    }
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

using Items = std::vector<std::pair<std::string, std::string>>;

struct TranslateOptionsFree {
    void operator()(GDALTranslateOptions* options) const { GDALTranslateOptionsFree(options); }
};
using TranslateOptionsPtr = std::unique_ptr<GDALTranslateOptions, TranslateOptionsFree>;
struct BuildVrtOptionsFree {
    void operator()(GDALBuildVRTOptions* options) const { GDALBuildVRTOptionsFree(options); }
};
using BuildVrtOptionsPtr = std::unique_ptr<GDALBuildVRTOptions, BuildVrtOptionsFree>;

// Closing a written dataset flushes it; a full disk shows here.
bool CloseWritten(DatasetPtr& dataset) {
    CPLErrorReset();
    dataset.reset();
    return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

// A VRT over the tiles themselves that spans exactly `cells` of their grid. False when not
// written (or cancelled, as `relay` says).
bool WriteVrt(GDALDatasetH tiles, std::vector<const char*>& names, const CellWindow& cells,
              const Items& items, const fs::path& path, ProgressRelay& relay) {
    double gt[6];
    if (GDALGetGeoTransform(tiles, gt) != CE_None)
        return false;
    const double west = gt[0] + cells.column * gt[1];
    const double east = gt[0] + (cells.column + cells.width) * gt[1];
    const double north = gt[3] + cells.row * gt[5];
    const double south = gt[3] + (cells.row + cells.height) * gt[5];
    ArgumentList arguments;
    AddWindow(arguments, "-te", {west, south, east, north});
    AddWindow(arguments, "-tr", {gt[1], -gt[5]});
    BuildVrtOptionsPtr buildOptions(GDALBuildVRTOptionsNew(arguments.Get(), nullptr));
    if (!buildOptions)
        return false;
    GDALBuildVRTOptionsSetProgress(buildOptions.get(), ProgressRelay::Call, &relay);
    DatasetPtr vrt(GDALBuildVRT(path.c_str(), static_cast<int>(names.size()), nullptr, names.data(),
                                buildOptions.get(), nullptr));
    if (!vrt)
        return false;
    for (const auto& [key, value] : items)
        GDALSetMetadataItem(vrt.get(), key.c_str(), value.c_str(), nullptr);
    return CloseWritten(vrt);
}

// A cloud-optimised GeoTIFF of `cells` of the tiles. False when not written (or cancelled, as
// `relay` says).
bool WriteCog(GDALDatasetH tiles, DataType product, const CellWindow& cells, const Items& items,
              const fs::path& path, ProgressRelay& relay) {
    GDALRasterBandH band = GDALGetRasterBand(tiles, 1);
    const bool categorical =
        planning::ProductOf(product).categorical || GDALGetRasterColorTable(band) != nullptr;
    ArgumentList arguments;
    for (const char* argument : {"-of", "COG", "-co", "COMPRESS=DEFLATE", "-co"})
        arguments.Add(argument);
    arguments.Add(GDALDataTypeIsFloating(GDALGetRasterDataType(band)) ? "PREDICTOR=3"
                                                                      : "PREDICTOR=2");
    arguments.Add("-co");
    // Class codes are never averaged, heights are.
    arguments.Add(categorical ? "RESAMPLING=NEAREST" : "RESAMPLING=AVERAGE");
    arguments.Add("-srcwin");
    for (int value : {cells.column, cells.row, cells.width, cells.height})
        arguments.Add(std::to_string(value));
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

// "EPSG:4269" for a CRS with an authority code, its WKT for one without, "" for none.
std::string CrsName(OGRSpatialReferenceH srs) {
    if (!srs)
        return {};
    const char* authority = OSRGetAuthorityName(srs, nullptr);
    const char* code = OSRGetAuthorityCode(srs, nullptr);
    if (authority && code)
        return std::string(authority) + ":" + code;
    char* wkt = nullptr;
    if (OSRExportToWkt(srs, &wkt) != OGRERR_NONE || !wkt)
        return {};
    std::string text = wkt;
    CPLFree(wkt);
    return text;
}

std::string Failure(const std::string& what, const GdalMessages& messages) {
    return messages.LastError().empty() ? what + "." : what + ": " + messages.LastError();
}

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
    const GdalMessages messages;
    const BoundedBlockCache cache(BlockCacheBytes);
    const bool asVrt = IsVrt(options.output);
    TileInputs inputs;
    if (!inputs.Collect(options.tiles, asVrt, result.reason))
        return result;
    result.missingTiles = inputs.Missing();
    if (inputs.Names().empty()) {
        result.reason = "No tile of the box is on disk, so no raster of the box was made.";
        return result;
    }
    std::vector<const char*> names;
    for (std::size_t i = 0; i < inputs.Names().size(); ++i) {
        // gdalbuildvrt skips a file it cannot open and goes on: a damaged tile would pass for
        // ocean, so it is a failure here.
        const char* name = inputs.Names()[i].c_str();
        if (!DatasetPtr(
                GDALOpenEx(name, GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr))) {
            result.reason =
                Failure("The tile " + inputs.Present()[i].string() + " cannot be read as a raster",
                        messages);
            return result;
        }
        names.push_back(name);
    }

    DatasetPtr tiles(
        GDALBuildVRT("", static_cast<int>(names.size()), nullptr, names.data(), nullptr, nullptr));
    if (!tiles) {
        result.reason = Failure("The tiles cannot be combined", messages);
        return result;
    }
    double window[4];
    if (!ProjectedWindow(tiles.get(), options, window)) {
        result.reason = Failure("The box cannot be placed in the tiles' coordinates", messages);
        return result;
    }
    CellWindow cells;
    if (!CoveringCells(tiles.get(), window, cells)) {
        result.reason = "The box does not overlap any tile on disk.";
        return result;
    }

    if (options.area) {
        std::string why;
        if (!CutToArea(tiles, cells, *options.area, why)) {
            result.reason = Failure("The raster cannot be cut to the area: " + why, messages);
            return result;
        }
        cells = CellWindow{0, 0, cells.width, cells.height};
    }

    ProgressRelay relay{&progress};
    TemporaryOutput temporary(options.output);
    const auto items = MetadataItems(options);
    const bool written =
        asVrt ? WriteVrt(tiles.get(), names, cells, items, temporary.Path(), relay)
              : WriteCog(tiles.get(), options.product, cells, items, temporary.Path(), relay);
    if (!written && !relay.cancelled) {
        result.reason = Failure("The raster of the box cannot be written", messages);
        return result;
    }
    if (relay.cancelled) {
        result.status = MosaicResult::Status::Cancelled;
        result.reason.clear();
        return result;
    }
    if (!temporary.Publish()) {
        result.reason = "The raster of the box cannot be put in place: " + options.output.string();
        return result;
    }
    result.status = MosaicResult::Status::Ok;
    result.width = cells.width;
    result.height = cells.height;
    result.crs = CrsName(GDALGetSpatialRef(tiles.get()));
    return result;
}

} // namespace mosaic
