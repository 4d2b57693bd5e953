#include "postprocess/CopernicusTiff.h"

#include "postprocess/BlockInflater.h"
#include "postprocess/CopernicusGrid.h"

#include "platform/Utf8Path.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace postprocess_detail {

namespace {

constexpr ttag_t ModelPixelScaleTag = 33550;
constexpr ttag_t ModelTiepointTag = 33922;
constexpr ttag_t ModelTransformationTag = 34264;
constexpr ttag_t GeoKeyDirectoryTag = 34735;

// Declared as GDAL's GeoTIFF library declares them (any count, the count passed as 16 bits),
// so that GDAL reads them the same way whichever declaration libtiff took first.
const TIFFFieldInfo GeoTiffFields[] = {
    {ModelPixelScaleTag, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("GeoPixelScale")},
    {ModelTiepointTag, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoTiePoints")},
    {ModelTransformationTag, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("GeoTransformationMatrix")},
    {GeoKeyDirectoryTag, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1,
     const_cast<char*>("GeoKeyDirectory")},
};

TIFFExtendProc g_parentExtender = nullptr;

void ExtendWithGeoTiffTags(TIFF* tiff) {
    TIFFMergeFieldInfo(tiff, GeoTiffFields, sizeof GeoTiffFields / sizeof GeoTiffFields[0]);
    if (g_parentExtender)
        g_parentExtender(tiff);
}

// libtiff's warnings and errors about a body that is no tile would reach the terminal; the
// verdict says what matters instead.
int Silently(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Opened as GDAL opens a GeoTIFF (the blocks' offsets and sizes read when asked for), without
// mapping the file, and quietly.
TiffPtr OpenQuietly(const std::string& path) {
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Silently, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Silently, nullptr);
    return TiffPtr(TIFFOpenExt(path.c_str(), "rDOm", options.get()));
}

// A tag of doubles, with its count; empty when absent or not declared as above.
struct Doubles {
    std::uint16_t count = 0;
    const double* values = nullptr;
};

bool Declared(TIFF* tiff, ttag_t tag, TIFFDataType type) {
    const TIFFField* field = TIFFFieldWithTag(tiff, tag);
    return field && TIFFFieldReadCount(field) == TIFF_VARIABLE && TIFFFieldPassCount(field) &&
           TIFFFieldDataType(field) == type;
}

Doubles DoublesOf(TIFF* tiff, ttag_t tag) {
    Doubles tagged;
    double* values = nullptr;
    if (Declared(tiff, tag, TIFF_DOUBLE) && TIFFGetField(tiff, tag, &tagged.count, &values) == 1)
        tagged.values = values;
    else
        tagged.count = 0;
    return tagged;
}

// The GeoKeys the check needs; `readable` false when the directory is not plainly one.
struct GeoKeys {
    bool readable = false;
    int modelType = 0;     // 2: geographic
    int rasterType = 0;    // 2: the grid is registered on cell centres
    int geographicCrs = 0; // its EPSG code
};

GeoKeys GeoKeysOf(TIFF* tiff) {
    GeoKeys keys;
    std::uint16_t count = 0;
    std::uint16_t* directory = nullptr;
    if (!Declared(tiff, GeoKeyDirectoryTag, TIFF_SHORT) ||
        TIFFGetField(tiff, GeoKeyDirectoryTag, &count, &directory) != 1 || count < 4 ||
        directory[0] != 1)
        return keys;
    const int entries = directory[3];
    if (count < 4 + 4 * entries)
        return keys;
    for (int entry = 0; entry < entries; ++entry) {
        const std::uint16_t* key = directory + 4 + 4 * entry;
        int* value = key[0] == 1024   ? &keys.modelType
                     : key[0] == 1025 ? &keys.rasterType
                     : key[0] == 2048 ? &keys.geographicCrs
                                      : nullptr;
        if (!value)
            continue;
        // Stored elsewhere than in the entry itself, or twice: not as published.
        if (key[1] != 0 || key[2] != 1 || *value != 0)
            return keys;
        *value = key[3];
    }
    keys.readable = true;
    return keys;
}

// GDAL's geotransform from the TIFF's own tags; false where GDAL would read it from elsewhere
// or decide in a way not followed here (several tie points, a scale turned round, a sidecar).
bool FrameOf(TIFF* tiff, const std::string& path, RasterFrame& frame) {
    // Options that change how GDAL places a GeoTIFF, and the sidecar it prefers to the file.
    if (std::getenv("GDAL_GEOREF_SOURCES") || std::getenv("GTIFF_POINT_GEO_IGNORE"))
        return false;
    std::error_code ec;
    if (std::filesystem::exists(platform::PathFromUtf8(path + ".aux.xml"), ec) || ec)
        return false;
    const GeoKeys keys = GeoKeysOf(tiff);
    // WGS 84 in degrees, as the tiles have it: GDAL then surely states a coordinate system.
    if (!keys.readable || keys.modelType != 2 || keys.geographicCrs != 4326)
        return false;
    double* t = frame.transform;
    const Doubles scale = DoublesOf(tiff, ModelPixelScaleTag);
    const Doubles tiepoints = DoublesOf(tiff, ModelTiepointTag);
    const Doubles matrix = DoublesOf(tiff, ModelTransformationTag);
    if (scale.count > 0 && matrix.count == 0) {
        if (scale.count < 2 || scale.values[0] == 0.0 || scale.values[1] <= 0.0 ||
            tiepoints.count != 6)
            return false;
        t[1] = scale.values[0];
        t[2] = 0.0;
        t[4] = 0.0;
        t[5] = -scale.values[1];
        t[0] = tiepoints.values[3] - tiepoints.values[0] * t[1];
        t[3] = tiepoints.values[4] - tiepoints.values[1] * t[5];
    } else if (matrix.count == 16 && tiepoints.count == 0) {
        const double* m = matrix.values;
        t[0] = m[3];
        t[1] = m[0];
        t[2] = m[1];
        t[3] = m[7];
        t[4] = m[4];
        t[5] = m[5];
    } else {
        return false;
    }
    // GDAL states the corner of the first cell where the tags give its centre.
    if (keys.rasterType == 2) {
        t[0] -= t[1] * 0.5 + t[2] * 0.5;
        t[3] -= t[4] * 0.5 + t[5] * 0.5;
    }
    frame.georeferenced = true;
    return true;
}

enum class Cells { Float32, Other, Unsure };

// GDAL's view of the bands: one Float32 band, or certainly not that. GDAL also widens 16 and
// 24-bit floating point to Float32, which is left to it.
Cells CellsOf(TIFF* tiff) {
    std::uint16_t samples = 0, bits = 0, format = 0;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) != 1 ||
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) != 1 ||
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format) != 1 || samples == 0)
        return Cells::Unsure;
    const bool floating = format == SAMPLEFORMAT_IEEEFP;
    if (floating && bits == 32)
        return samples == 1 ? Cells::Float32 : Cells::Other;
    const bool integer = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT;
    const bool plain = (integer && (bits == 8 || bits == 16 || bits == 32 || bits == 64)) ||
                       (floating && bits == 64);
    return plain ? Cells::Other : Cells::Unsure;
}

// Threads inflating blocks in this process: the checks and the helpers they took.
std::atomic<unsigned> g_inflating{0};

// A block's stored bytes: where they lie in the file and how many.
struct Block {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The blocks of a tiled DEFLATE file whose blocks are `whole` bytes unpacked, every one lying
// inside the file; false when the file is not of that kind or its directory says otherwise.
bool BlocksOf(TIFF* tiff, std::vector<Block>& blocks, std::size_t& whole) {
    std::uint16_t compression = 0;
    std::uint32_t blockColumns = 0, blockRows = 0;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression) != 1 ||
        (compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_DEFLATE) ||
        !TIFFIsTiled(tiff) || TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &blockColumns) != 1 ||
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &blockRows) != 1 || blockColumns == 0 ||
        blockRows == 0)
        return false;
    // A tile of the product has a few hundred blocks at most.
    const std::uint32_t count = TIFFNumberOfTiles(tiff);
    if (count == 0 || count > (1u << 16))
        return false;
    const std::uint64_t fileBytes = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    whole = std::size_t{blockColumns} * blockRows * sizeof(float);
    for (std::uint32_t index = 0; index < count; ++index) {
        int failed = 0;
        Block block;
        block.offset = TIFFGetStrileOffsetWithErr(tiff, index, &failed);
        block.size = TIFFGetStrileByteCountWithErr(tiff, index, &failed);
        if (failed)
            return false;
        if (block.offset == 0 && block.size == 0)
            continue; // a sparse block, read as empty cells
        // Even stored uncompressed, a whole block's zlib stream is barely longer than the block.
        if (block.offset == 0 || block.size == 0 || block.offset > fileBytes ||
            block.size > fileBytes - block.offset || block.size > whole + whole / 256 + 64)
            return false;
        blocks.push_back(block);
    }
    return true;
}

// Reads and inflates the blocks handed out by `next` until none is left or one is not whole.
void InflateBlocks(const std::string& path, const std::vector<Block>& blocks, std::size_t whole,
                   std::atomic<std::size_t>& next, std::atomic<bool>& allWhole) {
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary);
    BlockInflater inflater;
    for (std::size_t index = next++; index < blocks.size() && allWhole; index = next++) {
        const Block& block = blocks[index];
        if (inflater.InflatedSizeAt(file, block.offset, block.size, whole) != whole)
            allWhole = false;
    }
}

constexpr unsigned MostHelpers = 3;

// Helpers for a check of `blocks` blocks, counted in g_inflating with the check itself. Only a
// check that runs alone takes any: while others run, the cores are theirs and the network's.
unsigned TakeHelpers(std::size_t blocks) {
    constexpr std::size_t BlocksPerThread = 2;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto wanted = static_cast<unsigned>(
        std::min<std::size_t>({cores - 1, MostHelpers, blocks / BlocksPerThread}));
    unsigned none = 0;
    if (g_inflating.compare_exchange_strong(none, 1 + wanted))
        return wanted;
    ++g_inflating;
    return 0;
}

// The blocks are independent: a tile checked alone (one tile fetched, the last of a fetch)
// shares them out to idle cores, so that its check takes a fraction of its time.
bool EveryBlockWhole(const std::string& path, const std::vector<Block>& blocks, std::size_t whole) {
    std::vector<std::thread> threads;
    threads.reserve(MostHelpers); // so that adding a helper cannot fail after others started
    const unsigned helpers = TakeHelpers(blocks.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> allWhole{true};
    // Whatever fails here leaves the tile to GDAL's check; no thread may end by an exception.
    const auto work = [&] {
        try {
            InflateBlocks(path, blocks, whole, next, allWhole);
        } catch (const std::exception&) {
            allWhole = false;
        }
    };
    for (unsigned helper = 0; helper < helpers; ++helper) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no thread: the others take its blocks
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    g_inflating -= 1 + helpers;
    return allWhole;
}

} // namespace

void DeclareGeoTiffTags() {
    static std::once_flag declared;
    std::call_once(declared, [] { g_parentExtender = TIFFSetTagExtender(ExtendWithGeoTiffTags); });
}

bool HasQuickCopernicusCheck() {
    return true;
}

QuickVerdict QuickCopernicusTileCheck(const std::string& path, const planning::PlannedTile& tile) {
    DeclareGeoTiffTags();
    // libtiff is the library GDAL reads GeoTIFFs with: what it cannot open, GDAL cannot either.
    TiffPtr tiff = OpenQuietly(path);
    if (!tiff)
        return {true, "not a GeoTIFF"};
    switch (CellsOf(tiff.get())) {
    case Cells::Float32:
        break;
    case Cells::Other:
        return {true, "not a 1-band Float32 raster"};
    case Cells::Unsure:
        return {};
    }
    RasterFrame frame;
    std::uint32_t columns = 0, rows = 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &columns) != 1 ||
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &rows) != 1 || columns > (1u << 30) ||
        rows > (1u << 30) || !FrameOf(tiff.get(), path, frame))
        return {};
    frame.columns = static_cast<int>(columns);
    frame.rows = static_cast<int>(rows);
    if (auto problem = CopernicusFrameProblem(frame, tile))
        return {true, problem};
    std::vector<Block> blocks;
    std::size_t whole = 0;
    if (!BlocksOf(tiff.get(), blocks, whole))
        return {};
    tiff.reset();
    if (!EveryBlockWhole(path, blocks, whole))
        return {};
    return {true, std::nullopt};
}

} // namespace postprocess_detail
