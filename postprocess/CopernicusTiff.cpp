#include "postprocess/CopernicusTiff.h"

#include "postprocess/CopernicusGrid.h"
#include "postprocess/GeoTiffBlocks.h"
#include "postprocess/TiffFile.h"

#include "platform/Utf8Path.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>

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

} // namespace

void DeclareGeoTiffTags() {
    static std::once_flag declared;
    std::call_once(declared, [] { g_parentExtender = TIFFSetTagExtender(ExtendWithGeoTiffTags); });
}

bool HasQuickCopernicusCheck() {
    return true;
}

QuickVerdict
QuickCopernicusTileCheck(const std::string& path, const planning::PlannedTile& tile,
                         const std::optional<std::optional<std::string>>& blocksVerdict) {
    DeclareGeoTiffTags();
    // libtiff is the library GDAL reads GeoTIFFs with: what it cannot open, GDAL cannot either.
    TiffPtr tiff = OpenTiffQuietly(path);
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
    // Every block of every image decides, whatever its compression: the verdict is ours.
    tiff.reset();
    if (blocksVerdict)
        return {true, *blocksVerdict};
    return {true, GeoTiffBlocksVerdict(path).problem};
}

} // namespace postprocess_detail
