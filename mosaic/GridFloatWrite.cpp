/*
 * Writes a raster as GridFloat: GDAL's EHdr driver writes the cells as Float32, then a header
 * composed here takes the place of the driver's. The grid is checked before anything is written,
 * and each failure returns false with its reason in words. Cells already written stay on disk when
 * the header fails.
 */
#include "mosaic/GridFloatWrite.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

namespace mosaic_detail {

bool IsGridFloatOutput(const fs::path& output) {
    std::string extension = output.extension().string();
    // The cast to unsigned char matters, as tolower is undefined for negative values; ".FLT"
    // passes too.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".flt";
}

fs::path HeaderOf(const fs::path& path) {
    return fs::path(path).replace_extension(".hdr");
}

fs::path ProjectionOf(const fs::path& path) {
    return fs::path(path).replace_extension(".prj");
}

// The header's lower-left corner is counted down from the top edge: with north at 50 and 100 rows
// of -0.5, yllcorner is 50 + 100 * -0.5 = 0.
bool WriteGridFloat(GDALDatasetH source, const fs::path& path, std::string& reason) {
    double gt[6];
    if (GDALGetGeoTransform(source, gt) != CE_None || gt[2] != 0 || gt[4] != 0) {
        reason = "the raster has no north-up grid for a GridFloat header";
        return false;
    }
    // North-up rows have a negative height, so square cells sum to about zero. The tolerance
    // scales with the cell: 3e-11 for a cell of 30. Rows running northward fail here too.
    if (std::fabs(gt[1] + gt[5]) > 1e-12 * gt[1]) {
        reason = "GridFloat holds square cells only, and these are " + ExactNumber(gt[1]) + " by " +
                 ExactNumber(-gt[5]) + ": name a .tif, or give square cells (--tr)";
        return false;
    }
    ArgumentList arguments;
    for (const char* argument : {"-of", "EHdr", "-ot", "Float32"})
        arguments.Add(argument);
    struct Free {
        void operator()(GDALTranslateOptions* options) const { GDALTranslateOptionsFree(options); }
    };
    const std::unique_ptr<GDALTranslateOptions, Free> options(
        GDALTranslateOptionsNew(arguments.Get(), nullptr));
    DatasetPtr written(options ? GDALTranslate(platform::Utf8FromPath(path).c_str(), source,
                                               options.get(), nullptr)
                               : nullptr);
    // Nodata and size are read now, while the dataset is still open; a failed translation leaves
    // the width 0, which is tested below.
    int hasNodata = 0;
    const double nodata =
        written ? GDALGetRasterNoDataValue(GDALGetRasterBand(written.get(), 1), &hasNodata) : 0;
    const int width = written ? GDALGetRasterXSize(written.get()) : 0;
    const int height = written ? GDALGetRasterYSize(written.get()) : 0;
    // Closing flushes the remaining cells and may fail there, so older errors are cleared first
    // for the test below to see only the close's.
    CPLErrorReset();
    written.reset();
    if (!options || width == 0 || CPLGetLastErrorType() == CE_Failure) {
        reason = "GDAL could not write the GridFloat cells";
        return false;
    }
    // GDAL's own header names the centre of the upper-left cell; readers of GridFloat want the
    // lower-left corner, which this one gives exactly.
    std::string header = "ncols " + std::to_string(width) + "\r\nnrows " + std::to_string(height) +
                         "\r\nxllcorner " + ExactNumber(gt[0]) + "\r\nyllcorner " +
                         ExactNumber(gt[3] + height * gt[5]) + "\r\ncellsize " +
                         ExactNumber(gt[1]) + "\r\n";
    if (hasNodata)
        header += "NODATA_value " + ExactNumber(nodata) + "\r\n";
    header += "byteorder LSBFIRST\r\n";
    // Opened only after the dataset is closed, so that GDAL cannot write its header over this one.
    // Binary mode keeps "\r\n" from becoming "\r\r\n" on Windows.
    std::ofstream file(HeaderOf(path), std::ios::binary | std::ios::trunc);
    file << header;
    file.close();
    // Tested after the close, so one test covers a failed open, write or final flush.
    if (!file) {
        reason = "the GridFloat header could not be written";
        return false;
    }
    return true;
}

} // namespace mosaic_detail
