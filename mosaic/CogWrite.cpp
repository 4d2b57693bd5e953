#include "mosaic/CogWrite.h"
#include "platform/Utf8Path.h"

#include <gdal_utils.h>

#include <memory>

namespace fs = std::filesystem;

namespace mosaic_detail {

namespace {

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

} // namespace

bool WriteCog(GDALDatasetH tiles, bool categorical,
              const std::vector<std::pair<std::string, std::string>>& items, const fs::path& path,
              ProgressRelay& relay) {
    GDALRasterBandH band = GDALGetRasterBand(tiles, 1);
    ArgumentList arguments;
    // DEFLATE's level 5 rather than its default 6: a tenth less time for the whole write, for
    // under 1 % more bytes (a NED 1/3" box of 1080 x 1080 heights: 0.35 s against 0.39 s,
    // 3.57 MB against 3.54 MB). Lower levels save little more time for three times as many
    // extra bytes.
    for (const char* argument : {"-of", "COG", "-co", "COMPRESS=DEFLATE", "-co", "LEVEL=5", "-co",
                                 "NUM_THREADS=ALL_CPUS", "-co"})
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
    DatasetPtr written(
        GDALTranslate(platform::Utf8FromPath(path).c_str(), tiles, options.get(), nullptr));
    return written && CloseWritten(written);
}

} // namespace mosaic_detail
