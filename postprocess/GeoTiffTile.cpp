#include "postprocess/GeoTiffTile.h"

#include "planning/CoverageRequest.h"
#include "postprocess/CopernicusGrid.h"
#include "postprocess/CoverageCodes.h"
#include "postprocess/GdalSetup.h"
#include "postprocess/GeoTiffBlocks.h"
#include "postprocess/ServiceException.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace postprocess_detail {

namespace {

// GDAL's dataset handle is a void pointer, hence the unique_ptr of void; a failed open leaves it
// null and the closer is not called.
struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<void, DatasetCloser>;

DatasetPtr OpenGeoTiff(const std::string& path) {
    EnsureGdal();
    // Only the GeoTIFF driver may try the file, so a valid raster of another format also comes
    // back null.
    const char* const drivers[] = {"GTiff", nullptr};
    return DatasetPtr(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
}

// The count is tested first, so band 1 is asked for only when it exists.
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
        // Skips leading blanks and every blank after the first of a run, so "  a \n b" becomes "a
        // b".
        if (blank && (folded.empty() || folded.back() == ' '))
            continue;
        folded += blank ? ' ' : c;
        if (folded.size() >= 300)
            break;
    }
    // The text, or the cut at 300 characters, may end just after a folded blank.
    while (!folded.empty() && folded.back() == ' ')
        folded.pop_back();
    return folded;
}

// Rounded to whole metres for messages: -1234567.6 gives "-1234568".
std::string Metres(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

struct ReferenceDeleter {
    void operator()(OGRSpatialReferenceH reference) const { OSRDestroySpatialReference(reference); }
};

// False also for a raster without a coordinate system, or when EPSG:5070 itself cannot be set up.
bool InConusAlbers(OGRSpatialReferenceH reference) {
    if (!reference)
        return false;
    std::unique_ptr<void, ReferenceDeleter> albers(OSRNewSpatialReference(nullptr));
    return albers && OSRImportFromEPSG(albers.get(), 5070) == OGRERR_NONE &&
           OSRIsSame(reference, albers.get());
}

// Where GDAL keeps block (x, y) of `band`: its offset and stored size, 0 and 0 when sparse;
// false when GDAL does not say.
bool StoredAt(GDALRasterBandH band, int x, int y, StoredBlock& block) {
    const std::string at = std::to_string(x) + "_" + std::to_string(y);
    const char* offsetText = GDALGetMetadataItem(band, ("BLOCK_OFFSET_" + at).c_str(), "TIFF");
    const char* sizeText = GDALGetMetadataItem(band, ("BLOCK_SIZE_" + at).c_str(), "TIFF");
    if (!offsetText || !sizeText)
        return false;
    const long long offset = std::atoll(offsetText), size = std::atoll(sizeText);
    if (offset < 0 || size < 0)
        return false;
    block.offset = static_cast<std::uint64_t>(offset);
    block.size = static_cast<std::uint64_t>(size);
    return true;
}

// One image (the band itself or one of its overviews) of a DEFLATE file, from GDAL's map of its
// blocks, for our own inflater; false when GDAL keeps no such map.
bool DeflateImageOf(GDALRasterBandH band, int index, DeflateImage& image) {
    GDALDatasetH dataset = GDALGetBandDataset(band);
    const char* compression =
        dataset ? GDALGetMetadataItem(dataset, "COMPRESSION", "IMAGE_STRUCTURE") : nullptr;
    if (!compression || std::string_view(compression) != "DEFLATE")
        return false;
    int blockColumns = 0, blockRows = 0;
    GDALGetBlockSize(band, &blockColumns, &blockRows);
    image.index = index;
    image.columns = GDALGetRasterBandXSize(band);
    image.rows = GDALGetRasterBandYSize(band);
    const int cellBytes = GDALGetDataTypeSizeBytes(GDALGetRasterDataType(band));
    // Several bands stored together share their blocks, which GDAL then describes per band.
    if (blockColumns <= 0 || blockRows <= 0 || cellBytes <= 0 || GDALGetRasterCount(dataset) != 1)
        return false;
    for (int y = 0; y * blockRows < image.rows; ++y) {
        for (int x = 0; x * blockColumns < image.columns; ++x) {
            StoredBlock block;
            if (!StoredAt(band, x, y, block))
                return false;
            if (block.offset == 0 && block.size == 0)
                continue; // a sparse block, read as empty cells
            const int rows = std::min(blockRows, image.rows - y * blockRows);
            block.firstRow = y * blockRows + 1;
            block.lastRow = y * blockRows + rows;
            block.whole = static_cast<std::size_t>(blockColumns) * blockRows * cellBytes;
            // A block is whole in a tiled file; a strip file's last strip holds only the rows
            // left.
            block.least = blockColumns == image.columns
                              ? static_cast<std::size_t>(blockColumns) * rows * cellBytes
                              : block.whole;
            image.blocks.push_back(block);
        }
    }
    return true;
}

// Every block of one image read through GDAL, one at a time on this thread: a block GDAL reads
// alone is decoded here, so its error is this thread's to see, never lost in a decoding thread.
std::optional<std::string> ReadBlocksProblem(GDALRasterBandH band, int index) {
    int blockColumns = 0, blockRows = 0;
    GDALGetBlockSize(band, &blockColumns, &blockRows);
    const int columns = GDALGetRasterBandXSize(band), rows = GDALGetRasterBandYSize(band);
    const int cellBytes = GDALGetDataTypeSizeBytes(GDALGetRasterDataType(band));
    if (blockColumns <= 0 || blockRows <= 0 || cellBytes <= 0)
        return DamagedRows(index, columns, rows, 1, rows);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(blockColumns) * blockRows *
                                      cellBytes);
    for (int y = 0; y * blockRows < rows; ++y) {
        for (int x = 0; x * blockColumns < columns; ++x) {
            CPLErrorReset();
            if (GDALReadBlock(band, x, y, buffer.data()) != CE_None ||
                CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal)
                return DamagedRows(index, columns, rows, y * blockRows + 1,
                                   std::min(rows, (y + 1) * blockRows));
        }
    }
    return std::nullopt;
}

// Every block of every band and of every overview, checked before the tile is published: a
// GeoTIFF's header and directory come first, so opening it proves nothing about its last
// blocks, and a user's program may read the overviews first. Our own verdict where this build
// reads TIFF directories itself; otherwise from GDAL's map of the blocks, DEFLATE ones inflated
// by our inflater (which proves their checksums), any other read one by one.
std::optional<std::string> UnreadablePart(GDALDatasetH dataset) {
    const char* path = GDALGetDescription(dataset);
    if (!path)
        return "cannot be read";
    if (const BlocksVerdict verdict = GeoTiffBlocksVerdict(path); verdict.decided)
        return verdict.problem;
    for (int index = 1; index <= GDALGetRasterCount(dataset); ++index) {
        GDALRasterBandH band = GDALGetRasterBand(dataset, index);
        const int overviews = GDALGetOverviewCount(band);
        for (int image = 0; image <= overviews; ++image) {
            GDALRasterBandH read = image == 0 ? band : GDALGetOverview(band, image - 1);
            if (!read)
                return "cut short or damaged: its overview " + std::to_string(image) +
                       " cannot be read";
            std::vector<DeflateImage> deflate(1);
            std::optional<std::string> problem = DeflateImageOf(read, image, deflate.front())
                                                     ? DeflateBlocksProblem(path, deflate)
                                                     : ReadBlocksProblem(read, image);
            if (problem)
                return problem;
        }
    }
    return std::nullopt;
}

// Any markup counts, an HTML page included; a TIFF starts with "II" or "MM" and never matches.
bool LooksLikeXml(const std::string& head) {
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first != std::string::npos && head[first] == '<';
}

} // namespace

std::optional<std::string> CopernicusTileProblem(const std::string& path,
                                                 const planning::PlannedTile& tile) {
    QuietGdal quiet;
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
