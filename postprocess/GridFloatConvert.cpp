#include "postprocess/GridFloat.h"

#include "postprocess/TemporaryPaths.h"
#include "postprocess/TileGrid.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <filesystem>
#include <memory>
#include <mutex>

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
class DirectRawWrites {
public:
    DirectRawWrites() { CPLSetThreadLocalConfigOption("GDAL_ONE_BIG_READ", "YES"); }
    ~DirectRawWrites() { CPLSetThreadLocalConfigOption("GDAL_ONE_BIG_READ", nullptr); }
    DirectRawWrites(const DirectRawWrites&) = delete;
    DirectRawWrites& operator=(const DirectRawWrites&) = delete;
};

// Registering drivers from several workers at once is not safe in GDAL; once is enough.
void RegisterDrivers() {
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
}

std::string WithoutSuffix(const std::string& text, const std::string& suffix) {
    if (text.size() >= suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        return text.substr(0, text.size() - suffix.size());
    return text;
}

// The seven-line header describes one Float32 band of a tile-sized grid and nothing else.
bool IsNedTile(GDALDatasetH source) {
    if (GDALGetRasterCount(source) != 1)
        return false;
    GDALRasterBandH band = GDALGetRasterBand(source, 1);
    const int width = GDALGetRasterXSize(source);
    const int height = GDALGetRasterYSize(source);
    return band && GDALGetRasterDataType(band) == GDT_Float32 && width > 0 && height > 0 &&
           width <= MaxTileCells && height <= MaxTileCells;
}

bool TranslateToEHdr(const std::string& fileName, const fs::path& rasterPath) {
    char of[] = "-of";
    char ehdr[] = "EHdr";
    char* arguments[] = {of, ehdr, nullptr};
    TranslateOptionsPtr options(GDALTranslateOptionsNew(arguments, nullptr));
    if (!options)
        return false;
    // A download is opened as a GeoTIFF only: other drivers (a VRT, say) could pull in files
    // or URLs the download names.
    const char* const allowedDrivers[] = {"GTiff", nullptr};
    DatasetPtr source(GDALOpenEx(fileName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                 allowedDrivers, nullptr, nullptr));
    if (!source || !IsNedTile(source.get()))
        return false;
    CPLErrorReset();
    const DirectRawWrites direct;
    DatasetPtr result(GDALTranslate(rasterPath.c_str(), source.get(), options.get(), nullptr));
    if (!result)
        return false;
    // Closing the result flushes the raster and writes the header; a full disk shows here.
    result.reset();
    // The true grid goes beside the raster while the download is still open; a tile without it
    // could not be placed exactly in a mosaic.
    return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal &&
           WriteTileGrid(source.get(), rasterPath);
}

} // namespace

bool ConvertToGridFloat(const std::string& fileName, DataType dataType) {
    const CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    const std::string baseName = WithoutSuffix(fileName, ".tif");
    const fs::path tileFolder = fs::path(dataType == Ned1 ? "NED_1" : "NED_13") / baseName;

    postprocess_detail::BuildingDirectory building;
    if (!building.Create(tileFolder))
        return false;

    RegisterDrivers();
    if (!TranslateToEHdr(fileName, building.Path() / (baseName + ".flt")))
        return false;
    // No header beside the raster means GDAL did not finish it: a header made up from the
    // defaults would describe nothing.
    const fs::path header = building.Path() / (baseName + ".hdr");
    std::error_code ec;
    if (!fs::is_regular_file(header, ec) || !RewriteGridFloatHeader(header.string()))
        return false;
    return building.Publish();
}
