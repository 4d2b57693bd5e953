/*
 * Turns a list of tile paths into names GDAL can open, sorting out those that are not on disk.
 * Most tiles go by their own absolute path, but a .flt needs a VRT: Collect takes the one beside
 * it, or has GridFromHeader make one from the .hdr and stores it on disk or in GDAL's memory. The
 * destructor deletes the memory files, so the object must outlive every use of the names.
 */
#include "mosaic/TileInputs.h"

#include "mosaic/GdalSupport.h"
#include "postprocess/PublishFile.h"
#include "postprocess/TileGrid.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace mosaic_detail {

namespace {

// NED tiles are in NAD83 geographic coordinates; the header does not say so itself.
constexpr const char* NedSrs = "EPSG:4269";

// The whole text must be a number: "" and "10m" both fail. from_chars ignores the locale, so a
// decimal comma set by the user changes nothing.
bool ReadDouble(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Works on cells per degree: 0.0000925925925926 gives about 10799.999999999, within the tolerance
// of 0.0108 around 10800, so the result is 1/10800 in full double precision. A size such as 30
// rounds to 0 cells per degree and comes back unchanged.
double SnapCellSize(double size) {
    const double perDegree = std::round(1.0 / size);
    return perDegree > 0 && std::fabs(perDegree - 1.0 / size) < 1e-6 * perDegree ? 1.0 / perDegree
                                                                                 : size;
}

// Moves a coordinate by less than a thousandth of a cell at most. One further off a cell line is
// taken as meant and returned as it is.
double SnapToCells(double coordinate, double cellSize) {
    const double cells = std::round(coordinate / cellSize);
    return std::fabs(cells - coordinate / cellSize) < 1e-3 ? cells * cellSize : coordinate;
}

// A file that cannot be opened gives "", which GridFromHeader refuses, so a missing header and an
// unusable one end in the same message.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Never through a link planted at the grid's name or at a temporary one.
bool WriteText(const fs::path& path, const std::string& text) {
    return !postprocess_detail::WriteFileReplacing(path, text);
}

} // namespace

std::string GridFromHeader(const std::string& headerText, const std::string& fltName,
                           bool relativeToGrid) {
    std::map<std::string, std::string> values;
    std::istringstream lines(headerText);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        values[key] = value;
    }
    double rows = 0, columns = 0, xll = 0, yll = 0, cellSize = 0, nodata = 0;
    // A key the header lacks reads as "" and fails here. Rows and columns are parsed as doubles,
    // so they must also be whole and at least 1 before they are cast to integers below.
    if (!ReadDouble(values["nrows"], rows) || !ReadDouble(values["ncols"], columns) ||
        !ReadDouble(values["xllcorner"], xll) || !ReadDouble(values["yllcorner"], yll) ||
        !ReadDouble(values["cellsize"], cellSize) || rows < 1 || columns < 1 || cellSize <= 0 ||
        rows != std::floor(rows) || columns != std::floor(columns))
        return {};
    // Nodata is optional: without it the VRT simply gets no NoDataValue element.
    const bool hasNodata = ReadDouble(values["nodata"], nodata);
    const std::string& order = values["byteorder"];
    if (order != "I" && order != "M" && order != "LSBFIRST" && order != "MSBFIRST")
        return {};

    const double size = SnapCellSize(cellSize);
    // The half-cell shift is undone with the size as the header gives it, then snapped with the
    // exact one. With cells of 0.5, 4 rows, xllcorner 9.75 and yllcorner 40.25, west is 10 and
    // north is 40.25 - 0.25 + 2 = 42.
    const double west = SnapToCells(xll + cellSize / 2, size);
    const double north = SnapToCells(yll - cellSize / 2 + rows * cellSize, size);
    const auto width = static_cast<long long>(columns);
    char* srs = CPLEscapeString(NedSrs, -1, CPLES_XML);
    // A file name may hold characters such as & that would break the XML. Both escaped strings are
    // GDAL's allocations and are released with CPLFree once the text is built.
    char* name = CPLEscapeString(fltName.c_str(), -1, CPLES_XML);
    std::string xml = "<VRTDataset rasterXSize=\"" + std::to_string(width) + "\" rasterYSize=\"" +
                      std::to_string(static_cast<long long>(rows)) + "\">\n  <SRS>" + srs +
                      "</SRS>\n  <GeoTransform>" + ExactNumber(west) + ", " + ExactNumber(size) +
                      ", 0, " + ExactNumber(north) + ", 0, " + ExactNumber(-size) +
                      "</GeoTransform>\n" +
                      "  <VRTRasterBand dataType=\"Float32\" band=\"1\" "
                      "subClass=\"VRTRawRasterBand\">\n";
    if (hasNodata)
        xml += "    <NoDataValue>" + ExactNumber(nodata) + "</NoDataValue>\n";
    // The raw band is packed 4-byte floats from byte 0 with no padding between rows, so a row of
    // 10812 cells takes 43248 bytes. The first letter settles the byte order, since only the four
    // accepted words get this far.
    xml += std::string("    <SourceFilename relativeToVRT=\"") + (relativeToGrid ? "1" : "0") +
           "\">" + name + "</SourceFilename>\n    <ImageOffset>0</ImageOffset>\n" +
           "    <PixelOffset>4</PixelOffset>\n    <LineOffset>" + std::to_string(4 * width) +
           "</LineOffset>\n    <ByteOrder>" + (order[0] == 'I' || order[0] == 'L' ? "LSB" : "MSB") +
           "</ByteOrder>\n  </VRTRasterBand>\n</VRTDataset>\n";
    CPLFree(srs);
    CPLFree(name);
    return xml;
}

TileInputs::~TileInputs() {
    for (const std::string& name : m_memoryFiles)
        VSIUnlink(name.c_str());
}

bool TileInputs::Collect(const std::vector<fs::path>& tiles, const fs::path& folder, bool lasting,
                         std::string& reason) {
    // GDAL's memory files share one namespace across the process, so the counter is shared by all
    // objects and atomic: two mosaics built at once never take the same name.
    static std::atomic<unsigned> counter{0};
    for (const fs::path& tile : tiles) {
        std::error_code ec;
        const fs::path onDisk = folder / tile;
        if (!fs::is_regular_file(onDisk, ec)) {
            // A tile that is not there is recorded, not treated as a failure; the caller reads it
            // from Missing().
            m_missing.push_back(tile);
            continue;
        }
        // Added before the name is known, so Present() and Names() match one for one only when
        // Collect returns true.
        m_present.push_back(tile);
        const fs::path absolute = fs::absolute(onDisk, ec);
        if (absolute.extension() != ".flt") {
            m_names.push_back(absolute.string());
            continue;
        }
        const fs::path grid = TileGridPath(absolute);
        // A grid already on disk wins, and the header is then not read at all.
        if (fs::is_regular_file(grid, ec)) {
            m_names.push_back(grid.string());
            continue;
        }
        fs::path header = absolute;
        header.replace_extension(".hdr");
        const std::string headerText = ReadText(header);
        // This also serves as the check of the header for both kinds of grid, so the second call
        // below needs no check of its own.
        std::string xml = GridFromHeader(headerText, absolute.filename().string(), true);
        if (xml.empty()) {
            reason = "The tile " + tile.string() + " has no readable header beside it.";
            return false;
        }
        if (lasting) {
            if (!WriteText(grid, xml)) {
                reason = "Cannot write the grid of the tile " + tile.string() + " beside it.";
                return false;
            }
            m_names.push_back(grid.string());
            continue;
        }
        // A memory file lives in no folder: the raw band names the .flt by its full path.
        xml = GridFromHeader(headerText, absolute.string(), false);
        const std::string name =
            "/vsimem/kestrune-mosaic-grid-" + std::to_string(counter++) + ".vrt";
        // TRUE hands the buffer to GDAL, which frees it with its own allocator; hence the
        // CPLStrdup copy. Closing the handle leaves the file in place until VSIUnlink.
        VSILFILE* file = VSIFileFromMemBuffer(
            name.c_str(), reinterpret_cast<GByte*>(CPLStrdup(xml.c_str())), xml.size(), TRUE);
        if (!file || VSIFCloseL(file) != 0) {
            reason = "Cannot read the grid of the tile " + tile.string() + ".";
            return false;
        }
        m_memoryFiles.push_back(name);
        m_names.push_back(name);
    }
    return true;
}

} // namespace mosaic_detail
