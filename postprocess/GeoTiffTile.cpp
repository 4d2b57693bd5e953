#include "postprocess/GeoTiffTile.h"

#include "planning/CoverageRequest.h"
#include "postprocess/GdalSetup.h"
#include "postprocess/ServiceException.h"
#include "postprocess/TemporaryPaths.h"

#include "platform/AtomicReplace.h"
#include "platform/ErrorText.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#if KESTRUNE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace postprocess_detail {

namespace {

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<void, DatasetCloser>;

// GDAL's own complaints about a body that is no raster would reach the terminal otherwise;
// the reason the worker reports says it instead.
class QuietGdal {
public:
    QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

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

std::string Degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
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

std::string CellCount(int columns, int rows) {
    return std::to_string(columns) + " x " + std::to_string(rows) + " cells";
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

// Inflates one zlib-wrapped block into `out`, checking its checksum: how many bytes it gave,
// nothing when it is damaged, cut short or longer than `out`.
class BlockInflater {
public:
#if KESTRUNE_HAVE_ISAL
    // ISA-L: several times zlib's speed.
    std::optional<std::size_t> Inflate(std::vector<unsigned char>& in,
                                       std::vector<unsigned char>& out) {
        inflate_state& state = *m_state;
        isal_inflate_init(&state);
        state.crc_flag = ISAL_ZLIB;
        state.next_in = in.data();
        state.avail_in = static_cast<std::uint32_t>(in.size());
        state.next_out = out.data();
        state.avail_out = static_cast<std::uint32_t>(out.size());
        if (isal_inflate(&state) != ISAL_DECOMP_OK || state.block_state != ISAL_BLOCK_FINISH)
            return std::nullopt;
        return state.total_out;
    }

private:
    std::unique_ptr<inflate_state> m_state = std::make_unique<inflate_state>();
#else
    std::optional<std::size_t> Inflate(std::vector<unsigned char>& in,
                                       std::vector<unsigned char>& out) {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK)
            return std::nullopt;
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(in.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&stream, Z_FINISH);
        const std::size_t total = stream.total_out;
        inflateEnd(&stream);
        if (result != Z_STREAM_END)
            return std::nullopt;
        return total;
    }
#endif
};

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
    std::vector<unsigned char> packed, unpacked;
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
            packed.resize(static_cast<std::size_t>(size));
            unpacked.resize(whole + 1); // more than a block fails too
            file.clear();
            if (!file.seekg(offset) || !file.read(reinterpret_cast<char*>(packed.data()), size) ||
                file.gcount() != size)
                return false;
            const std::optional<std::size_t> total = inflater.Inflate(packed, unpacked);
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

// Copies `source` into `target`, which must not exist yet. Returns 0 or the errno.
int CopyIntoNewFile(const std::string& source, const std::string& target) {
    platform::File from = platform::File::OpenExisting(source, platform::File::Access::Read,
                                                       platform::File::Links::Followed);
    if (!from.IsOpen())
        return errno;
    platform::File to = platform::File::CreateNew(target);
    if (!to.IsOpen())
        return errno;
    if (const int error = platform::CopyRest(from, to))
        return error;
    return to.Close() ? 0 : errno;
}

bool LooksLikeXml(const std::string& head) {
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first != std::string::npos && head[first] == '<';
}

} // namespace

TileShape CopernicusTileShape(DataType type, int lat) {
    const int rows = type == Cop90 ? 1200 : 3600;
    // Towards the poles a zone's cells are wider in longitude, 1, 1.5, 2, 3, 5 and 10 times,
    // counted from the tile's edge nearest the equator.
    const int fromEquator = lat >= 0 ? lat : -lat - 1;
    const int widening = fromEquator < 50   ? 10
                         : fromEquator < 60 ? 15
                         : fromEquator < 70 ? 20
                         : fromEquator < 80 ? 30
                         : fromEquator < 85 ? 50
                                            : 100;
    return {rows * 10 / widening, rows};
}

std::optional<std::string> CopernicusTileProblem(const std::string& path,
                                                 const planning::PlannedTile& tile) {
    QuietGdal quiet;
    const ThreadedDecode threads;
    DatasetPtr dataset = OpenGeoTiff(path);
    if (!dataset)
        return "not a GeoTIFF";
    if (!IsOneBandOf(dataset.get(), GDT_Float32))
        return "not a 1-band Float32 raster";
    double t[6];
    const char* projection = GDALGetProjectionRef(dataset.get());
    if (GDALGetGeoTransform(dataset.get(), t) != CE_None || !projection || !*projection ||
        t[2] != 0.0 || t[4] != 0.0 || t[1] <= 0.0 || t[5] >= 0.0)
        return "not a georeferenced north-up raster";
    const int lat = tile.lat, lon = tile.lon;
    const int columns = GDALGetRasterXSize(dataset.get());
    const int rows = GDALGetRasterYSize(dataset.get());
    const double west = t[0];
    const double north = t[3];
    const double east = t[0] + t[1] * columns;
    const double south = t[3] + t[5] * rows;
    const double dx = t[1] + 1e-9, dy = -t[5] + 1e-9;
    if (std::abs(west - lon) > dx || std::abs(east - (lon + 1)) > dx ||
        std::abs(south - lat) > dy || std::abs(north - (lat + 1)) > dy)
        return "not this tile: the raster covers " + Degrees(west) + " to " + Degrees(east) +
               " E, " + Degrees(south) + " to " + Degrees(north) + " N";
    const TileShape shape = CopernicusTileShape(tile.dataType, lat);
    if (columns != shape.columns || rows != shape.rows)
        return "not the product's grid: " + CellCount(columns, rows) + ", not " +
               CellCount(shape.columns, shape.rows);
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
    return UnreadablePart(dataset.get());
}

std::optional<std::string> PublishFileCopy(const std::string& source, const fs::path& destination) {
    std::error_code ec;
    const fs::path folder = destination.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec)
            return "could not make the folder " + folder.string() + ": " +
                   platform::ErrorReason(ec.value());
    }
    std::string temporary;
    platform::File placeholder =
        CreateTemporaryFile(folder.empty() ? std::string() : folder.string() + "/", temporary);
    if (!placeholder.IsOpen())
        return platform::ErrorReason(errno);
    (void)placeholder.Close(); // an empty file: only its name is used
    // A hard link costs nothing where the download and the result share a file system; a copy
    // into a file made anew does the same elsewhere (never through a link planted at the name).
    fs::remove(temporary, ec);
    fs::create_hard_link(source, temporary, ec);
    if (ec) {
        ec.clear();
        if (const int error = CopyIntoNewFile(source, temporary))
            ec.assign(error, std::generic_category());
    }
    if (!ec)
        fs::rename(temporary, destination, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return platform::ErrorReason(ec.value());
    }
    return std::nullopt;
}

std::optional<std::string> WriteFileOnce(const fs::path& path, const std::string& text) {
    std::error_code ec;
    if (fs::exists(path, ec))
        return std::nullopt;
    fs::create_directories(path.parent_path(), ec);
    std::string temporary;
    platform::File file = CreateTemporaryFile(path.parent_path().string() + "/", temporary);
    if (!file.IsOpen())
        return "could not write " + path.string() + ": " + platform::ErrorReason(errno);
    const bool written = file.WriteAll(text.data(), text.size());
    int error = written ? 0 : errno;
    const bool closed = file.Close();
    if (error == 0 && !closed)
        error = errno;
    if (error == 0)
        error = platform::ReplaceByRename(temporary, path.string());
    if (error != 0) {
        platform::RemoveFile(temporary);
        return "could not write " + path.string() + ": " + platform::ErrorReason(error);
    }
    return std::nullopt;
}

} // namespace postprocess_detail
