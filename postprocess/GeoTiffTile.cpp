#include "postprocess/GeoTiffTile.h"

#include "planning/CoverageRequest.h"
#include "postprocess/BlockInflater.h"
#include "postprocess/CopernicusGrid.h"
#include "postprocess/CoverageCodes.h"
#include "postprocess/GdalSetup.h"
#include "postprocess/ServiceException.h"

#include "platform/Utf8Path.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

namespace postprocess_detail {

namespace {

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<void, DatasetCloser>;

DatasetPtr OpenGeoTiff(const std::string& path) {
    EnsureGdal();
    const char* const drivers[] = {"GTiff", nullptr};
    return DatasetPtr(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
}

bool IsOneBandOf(GDALDatasetH dataset, GDALDataType type) {
    return GDALGetRasterCount(dataset) == 1 &&
           GDALGetRasterDataType(GDALGetRasterBand(dataset, 1)) == type;
}

// What a refusal says: its ExceptionText, or the start of the body (blanks folded, at most 300
// characters) when it has none.
std::string ServiceMessage(const std::string& xml) {
    if (auto text = postprocess::ExceptionTextOf(xml))
        return *text;
    std::string folded;
    for (char c : xml) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (blank && (folded.empty() || folded.back() == ' '))
            continue;
        folded += blank ? ' ' : c;
        if (folded.size() >= 300)
            break;
    }
    while (!folded.empty() && folded.back() == ' ')
        folded.pop_back();
    return folded;
}

std::string Metres(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

struct ReferenceDeleter {
    void operator()(OGRSpatialReferenceH reference) const { OSRDestroySpatialReference(reference); }
};

bool InConusAlbers(OGRSpatialReferenceH reference) {
    if (!reference)
        return false;
    std::unique_ptr<void, ReferenceDeleter> albers(OSRNewSpatialReference(nullptr));
    return albers && OSRImportFromEPSG(albers.get(), 5070) == OGRERR_NONE &&
           OSRIsSame(reference, albers.get());
}

// The cheap form of the read below for a one-band DEFLATE GeoTIFF: every block's compressed
// bytes are inflated, which checks their length and checksum, without undoing the predictor
// (most of a small tile's decoding time) or filling GDAL's block cache. False when the file is
// not of that kind or a block is not whole: GDAL's own read then decides and says where.
bool EveryDeflateBlockWhole(GDALDatasetH dataset, const std::string& path) {
    const char* compression = GDALGetMetadataItem(dataset, "COMPRESSION", "IMAGE_STRUCTURE");
    if (GDALGetRasterCount(dataset) != 1 || !compression ||
        std::string_view(compression) != "DEFLATE")
        return false;
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    int blockColumns = 0, blockRows = 0;
    GDALGetBlockSize(band, &blockColumns, &blockRows);
    const int columns = GDALGetRasterXSize(dataset), rows = GDALGetRasterYSize(dataset);
    const int cellBytes = GDALGetDataTypeSizeBytes(GDALGetRasterDataType(band));
    if (blockColumns <= 0 || blockRows <= 0 || cellBytes <= 0)
        return false;
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary);
    if (!file)
        return false;
    BlockInflater inflater;
    for (int y = 0; y * blockRows < rows; ++y) {
        for (int x = 0; x * blockColumns < columns; ++x) {
            const std::string at = std::to_string(x) + "_" + std::to_string(y);
            const char* offsetText =
                GDALGetMetadataItem(band, ("BLOCK_OFFSET_" + at).c_str(), "TIFF");
            const char* sizeText = GDALGetMetadataItem(band, ("BLOCK_SIZE_" + at).c_str(), "TIFF");
            if (!offsetText || !sizeText)
                return false;
            const long long offset = std::atoll(offsetText), size = std::atoll(sizeText);
            // A block is whole in a tiled file; a strip file's last strip holds only the rows
            // left.
            const std::size_t whole =
                static_cast<std::size_t>(blockColumns) * blockRows * cellBytes;
            const std::size_t rest = static_cast<std::size_t>(blockColumns) *
                                     std::min(blockRows, rows - y * blockRows) * cellBytes;
            if (offset == 0 && size == 0)
                continue; // a sparse block, read as empty cells
            if (offset <= 0 || size <= 0 || size > (1 << 30))
                return false;
            const std::optional<std::size_t> total = inflater.InflatedSizeAt(
                file, static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(size), whole);
            if (!total || (*total != whole && *total != rest))
                return false;
        }
    }
    return true;
}

// Reads every block of every band once, so that a body cut short or damaged anywhere is found
// before the tile is published, not by the first user who opens it: a GeoTIFF's header and
// directory come first, so opening it proves nothing about its last blocks. Strips of whole
// blocks keep the buffer small and let GDAL's threads decode a strip's blocks together.
std::optional<std::string> UnreadablePart(GDALDatasetH dataset) {
    if (const char* path = GDALGetDescription(dataset);
        path && EveryDeflateBlockWhole(dataset, path))
        return std::nullopt;
    constexpr std::int64_t StripBytes = 16 << 20;
    const int columns = GDALGetRasterXSize(dataset);
    const int rows = GDALGetRasterYSize(dataset);
    std::vector<unsigned char> buffer;
    for (int index = 1; index <= GDALGetRasterCount(dataset); ++index) {
        GDALRasterBandH band = GDALGetRasterBand(dataset, index);
        const GDALDataType type = GDALGetRasterDataType(band);
        const std::int64_t cellBytes = std::max(1, GDALGetDataTypeSizeBytes(type));
        int blockColumns = 0, blockRows = 0;
        GDALGetBlockSize(band, &blockColumns, &blockRows);
        const std::int64_t rowBytes = cellBytes * columns;
        const int blocksPerStrip = static_cast<int>(std::max<std::int64_t>(
            1, StripBytes / std::max<std::int64_t>(1, rowBytes * std::max(1, blockRows))));
        const int stripRows = std::max(1, blockRows) * blocksPerStrip;
        buffer.resize(static_cast<std::size_t>(rowBytes * std::min(stripRows, rows)));
        for (int row = 0; row < rows; row += stripRows) {
            const int count = std::min(stripRows, rows - row);
            CPLErrorReset();
            if (GDALRasterIO(band, GF_Read, 0, row, columns, count, buffer.data(), columns, count,
                             type, 0, 0) != CE_None ||
                CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal)
                return "cut short or damaged: rows " + std::to_string(row + 1) + " to " +
                       std::to_string(row + count) + " cannot be read";
        }
    }
    return std::nullopt;
}

bool LooksLikeXml(const std::string& head) {
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first != std::string::npos && head[first] == '<';
}

} // namespace

std::optional<std::string> CopernicusTileProblem(const std::string& path,
                                                 const planning::PlannedTile& tile) {
    QuietGdal quiet;
    const ThreadedDecode threads;
    DatasetPtr dataset = OpenGeoTiff(path);
    if (!dataset)
        return "not a GeoTIFF";
    if (!IsOneBandOf(dataset.get(), GDT_Float32))
        return "not a 1-band Float32 raster";
    RasterFrame frame;
    frame.columns = GDALGetRasterXSize(dataset.get());
    frame.rows = GDALGetRasterYSize(dataset.get());
    const char* projection = GDALGetProjectionRef(dataset.get());
    frame.georeferenced =
        GDALGetGeoTransform(dataset.get(), frame.transform) == CE_None && projection && *projection;
    if (auto problem = CopernicusFrameProblem(frame, tile))
        return problem;
    return UnreadablePart(dataset.get());
}

std::optional<std::string> CoverageTileProblem(const std::string& path,
                                               const planning::PlannedTile& tile) {
    const std::string head = postprocess::FileHead(path);
    if (head.empty())
        return "the coverage service sent an empty answer";
    if (LooksLikeXml(head))
        return "the coverage service answered: \"" + ServiceMessage(head) + "\"";
    QuietGdal quiet;
    const ThreadedDecode threads;
    DatasetPtr dataset = OpenGeoTiff(path);
    if (!dataset)
        return "not a GeoTIFF";
    const int columns = GDALGetRasterXSize(dataset.get());
    const int rows = GDALGetRasterYSize(dataset.get());
    if (columns <= 0 || rows <= 0)
        return "the coverage service sent an empty raster";
    if (!IsOneBandOf(dataset.get(), GDT_Byte))
        return "not a 1-band Byte raster";
    if (!InConusAlbers(GDALGetSpatialRef(dataset.get())))
        return "not in the product's coordinate system (EPSG:5070, CONUS Albers)";
    double t[6];
    const double cell = planning::kNlcdCellMetres;
    if (GDALGetGeoTransform(dataset.get(), t) != CE_None || t[2] != 0.0 || t[4] != 0.0 ||
        std::abs(t[1] - cell) > 1e-6 || std::abs(t[5] + cell) > 1e-6)
        return "not on the product's grid of 30 m cells";
    const planning::AlbersEnvelope asked = planning::CoverageTileEnvelope(tile.lat, tile.lon);
    const double west = t[0], north = t[3];
    const double east = west + t[1] * columns, south = north + t[5] * rows;
    if (std::abs(west - asked.xMin) > cell || std::abs(east - asked.xMax) > cell ||
        std::abs(south - asked.yMin) > cell || std::abs(north - asked.yMax) > cell)
        return "not the envelope asked for: the raster covers x " + Metres(west) + " to " +
               Metres(east) + ", y " + Metres(south) + " to " + Metres(north) + ", not x " +
               Metres(asked.xMin) + " to " + Metres(asked.xMax) + ", y " + Metres(asked.yMin) +
               " to " + Metres(asked.yMax);
    if (auto problem = OffGridProblem(west, north))
        return problem;
    if (auto problem = UnreadablePart(dataset.get()))
        return problem;
    return ForeignCodeProblem(dataset.get());
}

} // namespace postprocess_detail
