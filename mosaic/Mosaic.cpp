#include "mosaic/Mosaic.h"

#include "mosaic/GdalSupport.h"
#include "mosaic/TemporaryOutput.h"
#include "mosaic/TileInputs.h"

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

struct OgrSrsFree {
    void operator()(OGRSpatialReferenceH srs) const { OSRDestroySpatialReference(srs); }
};
struct OgrTransformFree {
    void operator()(OGRCoordinateTransformationH transform) const {
        OCTDestroyCoordinateTransformation(transform);
    }
};

// The box as gdal_translate's -projwin takes it (west, north, east, south) in the CRS of the
// tiles: the degrees themselves for a geographic CRS, else the envelope of the box's outline.
bool ProjectedWindow(GDALDatasetH tiles, const MosaicOptions& options, double window[4]) {
    const OGRSpatialReferenceH tileSrs = GDALGetSpatialRef(tiles);
    if (!tileSrs || OSRIsGeographic(tileSrs)) {
        window[0] = options.west, window[1] = options.north;
        window[2] = options.east, window[3] = options.south;
        return true;
    }
    std::unique_ptr<void, OgrSrsFree> degrees(OSRNewSpatialReference(nullptr));
    std::unique_ptr<void, OgrSrsFree> target(OSRClone(tileSrs));
    if (OSRImportFromEPSG(degrees.get(), 4326) != OGRERR_NONE)
        return false;
    OSRSetAxisMappingStrategy(degrees.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(target.get(), OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<void, OgrTransformFree> transform(
        OCTNewCoordinateTransformation(degrees.get(), target.get()));
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Points along each edge as well as the corners: an edge of constant latitude bows in Albers.
    if (!transform ||
        !OCTTransformBounds(transform.get(), options.west, options.south, options.east,
                            options.north, &minX, &minY, &maxX, &maxY, 21))
        return false;
    window[0] = minX, window[1] = maxY, window[2] = maxX, window[3] = minY;
    return true;
}

bool Overlaps(GDALDatasetH tiles, const double window[4]) {
    double gt[6];
    if (GDALGetGeoTransform(tiles, gt) != CE_None)
        return false;
    const double west = gt[0], north = gt[3];
    const double east = west + GDALGetRasterXSize(tiles) * gt[1];
    const double south = north + GDALGetRasterYSize(tiles) * gt[5];
    return window[0] < east && window[2] > west && window[3] < north && window[1] > south;
}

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

std::string Failure(const std::string& what, const GdalMessages& messages) {
    return messages.LastError().empty() ? what + "." : what + ": " + messages.LastError();
}

} // namespace

const char* DefaultVerticalDatum(DataType product) {
    switch (product) {
    case Srtm1:
        return "EGM96";
    case Ned1:
    case Ned13:
        return "NAVD88";
    case Nlcd2021:
        return "";
    }
    return "";
}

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
    if (!Overlaps(tiles.get(), window)) {
        result.reason = "The box does not overlap any tile on disk.";
        return result;
    }

    ProgressRelay relay{&progress};
    TemporaryOutput temporary(options.output);
    const auto items = MetadataItems(options);
    if (asVrt) {
        // gdal_translate's clip decides which cells cover the box; the VRT over the tiles then
        // spans exactly those cells, on the tiles' grid.
        ArgumentList clipArguments;
        clipArguments.Add("-of");
        clipArguments.Add("VRT");
        AddWindow(clipArguments, "-projwin", {window[0], window[1], window[2], window[3]});
        GDALTranslateOptions* clipOptions = GDALTranslateOptionsNew(clipArguments.Get(), nullptr);
        DatasetPtr clipped(GDALTranslate("", tiles.get(), clipOptions, nullptr));
        GDALTranslateOptionsFree(clipOptions);
        double gt[6];
        if (!clipped || GDALGetGeoTransform(clipped.get(), gt) != CE_None) {
            result.reason = Failure("The tiles cannot be clipped to the box", messages);
            return result;
        }
        const double east = gt[0] + GDALGetRasterXSize(clipped.get()) * gt[1];
        const double south = gt[3] + GDALGetRasterYSize(clipped.get()) * gt[5];
        ArgumentList arguments;
        AddWindow(arguments, "-te", {gt[0], south, east, gt[3]});
        AddWindow(arguments, "-tr", {gt[1], -gt[5]});
        GDALBuildVRTOptions* buildOptions = GDALBuildVRTOptionsNew(arguments.Get(), nullptr);
        GDALBuildVRTOptionsSetProgress(buildOptions, ProgressRelay::Call, &relay);
        DatasetPtr vrt(GDALBuildVRT(temporary.Path().c_str(), static_cast<int>(names.size()),
                                    nullptr, names.data(), buildOptions, nullptr));
        GDALBuildVRTOptionsFree(buildOptions);
        if (vrt) {
            for (const auto& [key, value] : items)
                GDALSetMetadataItem(vrt.get(), key.c_str(), value.c_str(), nullptr);
            CPLErrorReset();
            vrt.reset();
            if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) {
                result.reason = Failure("The raster of the box cannot be written", messages);
                return result;
            }
        } else if (!relay.cancelled) {
            result.reason = Failure("The raster of the box cannot be written", messages);
            return result;
        }
    } else {
        GDALRasterBandH band = GDALGetRasterBand(tiles.get(), 1);
        const GDALDataType type = GDALGetRasterDataType(band);
        const bool categorical =
            options.product == Nlcd2021 || GDALGetRasterColorTable(band) != nullptr;
        ArgumentList arguments;
        for (const char* argument : {"-of", "COG", "-co", "COMPRESS=DEFLATE", "-co"})
            arguments.Add(argument);
        arguments.Add(GDALDataTypeIsFloating(type) ? "PREDICTOR=3" : "PREDICTOR=2");
        arguments.Add("-co");
        // Class codes are never averaged, heights are.
        arguments.Add(categorical ? "RESAMPLING=NEAREST" : "RESAMPLING=AVERAGE");
        AddWindow(arguments, "-projwin", {window[0], window[1], window[2], window[3]});
        for (const auto& [key, value] : items) {
            arguments.Add("-mo");
            arguments.Add(key + "=" + value);
        }
        GDALTranslateOptions* translateOptions = GDALTranslateOptionsNew(arguments.Get(), nullptr);
        GDALTranslateOptionsSetProgress(translateOptions, ProgressRelay::Call, &relay);
        DatasetPtr written(
            GDALTranslate(temporary.Path().c_str(), tiles.get(), translateOptions, nullptr));
        GDALTranslateOptionsFree(translateOptions);
        CPLErrorReset();
        const bool made = written != nullptr;
        written.reset();
        if (!relay.cancelled &&
            (!made || CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal)) {
            result.reason = Failure("The raster of the box cannot be written", messages);
            return result;
        }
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
    return result;
}

} // namespace mosaic
