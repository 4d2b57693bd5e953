#include "postprocess/GridFloat.h"

#include "postprocess/GdalSetup.h"
#include "postprocess/TemporaryPaths.h"
#include "postprocess/TileGrid.h"

#include "planning/TileOnDisk.h"
#include "platform/ErrorText.h"
#include "platform/FreeSpace.h"
#include "platform/Utf8Path.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// A 1-degree tile of the finest product is 10812 cells wide; anything past this is not a tile.
constexpr int MaxTileCells = 16384;

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<void, DatasetCloser>;

struct TranslateOptionsFree {
    void operator()(GDALTranslateOptions* options) const { GDALTranslateOptionsFree(options); }
};
using TranslateOptionsPtr = std::unique_ptr<GDALTranslateOptions, TranslateOptionsFree>;

// The raw raster goes straight to its file instead of line by line through GDAL's block cache,
// whose one lock ten conversions at once would otherwise queue on (and whose memory they would
// fill). The setting holds for the calling thread only, while this object lives.
class DirectRawWrites : public postprocess_detail::ThreadConfigOption {
public:
    DirectRawWrites() : ThreadConfigOption("GDAL_ONE_BIG_READ", "YES") {}
};

// What the conversion needs of GDAL, whatever the user's environment says: container images
// often export GDAL_DISABLE_READDIR_ON_OPEN=EMPTY_DIR, which hides the header the EHdr driver
// has just written beside the raster and fails every tile. Thread-local, so the user's own
// settings still hold for everything else (and for the other threads' work).
class ConversionSettings : public postprocess_detail::ThreadConfigOption {
public:
    ConversionSettings() : ThreadConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "NO") {}
};

// The seven-line header describes one Float32 band of a tile-sized grid and nothing else.
std::optional<std::string> NedTileProblem(GDALDatasetH source) {
    GDALRasterBandH band = GDALGetRasterCount(source) == 1 ? GDALGetRasterBand(source, 1) : nullptr;
    if (!band || GDALGetRasterDataType(band) != GDT_Float32)
        return "not a 1-band Float32 raster";
    const int width = GDALGetRasterXSize(source);
    const int height = GDALGetRasterYSize(source);
    if (width <= 0 || height <= 0 || width > MaxTileCells || height > MaxTileCells)
        return "not a tile: " + std::to_string(width) + " x " + std::to_string(height) + " cells";
    return std::nullopt;
}

// Why writing into `folder` failed: a full disk is named as such, whatever GDAL's own words.
std::string WriteProblem(const fs::path& folder, int error) {
    if (error == ENOSPC || platform::FreeBytes(folder.string()) == std::uint64_t{0})
        return platform::ErrorReason(ENOSPC);
    const char* message = CPLGetLastErrorMsg();
    if (message && *message)
        return std::string("GDAL could not convert it: ") + message;
    return "GDAL could not convert it";
}

std::optional<std::string> TranslateToEHdr(const std::string& fileName,
                                           const fs::path& rasterPath) {
    char of[] = "-of";
    char ehdr[] = "EHdr";
    char* arguments[] = {of, ehdr, nullptr};
    TranslateOptionsPtr options(GDALTranslateOptionsNew(arguments, nullptr));
    if (!options)
        return "GDAL could not set up the conversion";
    // A download is opened as a GeoTIFF only: other drivers (a VRT, say) could pull in files
    // or URLs the download names.
    const char* const allowedDrivers[] = {"GTiff", nullptr};
    const postprocess_detail::ThreadedDecode threads;
    DatasetPtr source(GDALOpenEx(fileName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                 allowedDrivers, nullptr, nullptr));
    if (!source)
        return "not a GeoTIFF";
    if (auto problem = NedTileProblem(source.get()))
        return problem;
    CPLErrorReset();
    errno = 0;
    const DirectRawWrites direct;
    DatasetPtr result(GDALTranslate(platform::Utf8FromPath(rasterPath).c_str(), source.get(),
                                    options.get(), nullptr));
    if (!result)
        return WriteProblem(rasterPath.parent_path(), errno);
    // Closing the result flushes the raster and writes the header; a full disk shows here.
    result.reset();
    if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal)
        return WriteProblem(rasterPath.parent_path(), errno);
    // The true grid goes beside the raster while the download is still open; a tile without it
    // could not be placed exactly in a mosaic.
    errno = 0;
    if (!WriteTileGrid(source.get(), rasterPath))
        return "could not keep the tile's grid: " +
               (errno ? platform::ErrorReason(errno) : std::string("it has no georeferencing"));
    return std::nullopt;
}

} // namespace

std::optional<std::string> ConvertToGridFloat(const std::string& fileName,
                                              const fs::path& tileFolder) {
    const CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    const std::string baseName = tileFolder.filename().string();

    postprocess_detail::BuildingDirectory building;
    if (!building.Create(tileFolder))
        return "could not make the tile folder: " + platform::ErrorReason(errno);

    postprocess_detail::EnsureGdal();
    const ConversionSettings settings;
    if (auto problem = TranslateToEHdr(fileName, building.Path() / (baseName + ".flt")))
        return problem;
    // No header beside the raster means GDAL did not finish it: a header made up from the
    // defaults would describe nothing.
    const fs::path header = building.Path() / (baseName + ".hdr");
    std::error_code ec;
    if (!fs::is_regular_file(header, ec))
        return "GDAL wrote no header";
    if (!RewriteGridFloatHeader(header.string()))
        return "could not rewrite the header: " + platform::ErrorReason(errno);
    // A raster GDAL left short (a full disk it did not report) is no tile.
    const std::string problem = planning::GridFloatProblem(building.Path().string(), baseName);
    if (!problem.empty())
        return "the conversion is incomplete: " + problem;
    if (!building.Publish())
        return "could not put the tile folder in place: " + platform::ErrorReason(errno);
    return std::nullopt;
}
