#include "postprocess/GeoTiffTile.h"

#include "postprocess/GdalSetup.h"
#include "postprocess/ServiceException.h"
#include "postprocess/TemporaryPaths.h"

#include "platform/ErrorText.h"

#include <cpl_error.h>
#include <gdal.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <system_error>
#include <unistd.h>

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

bool LooksLikeXml(const std::string& head) {
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first != std::string::npos && head[first] == '<';
}

} // namespace

std::optional<std::string> CopernicusTileProblem(const std::string& path, int lat, int lon) {
    QuietGdal quiet;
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
    const double west = t[0];
    const double north = t[3];
    const double east = t[0] + t[1] * GDALGetRasterXSize(dataset.get());
    const double south = t[3] + t[5] * GDALGetRasterYSize(dataset.get());
    const double dx = t[1] + 1e-9, dy = -t[5] + 1e-9;
    if (std::abs(west - lon) > dx || std::abs(east - (lon + 1)) > dx ||
        std::abs(south - lat) > dy || std::abs(north - (lat + 1)) > dy)
        return "not this tile: the raster covers " + Degrees(west) + " to " + Degrees(east) +
               " E, " + Degrees(south) + " to " + Degrees(north) + " N";
    return std::nullopt;
}

std::optional<std::string> CoverageTileProblem(const std::string& path) {
    const std::string head = postprocess::FileHead(path);
    if (head.empty())
        return "the coverage service sent an empty answer";
    if (LooksLikeXml(head))
        return "the coverage service answered: \"" + ServiceMessage(head) + "\"";
    QuietGdal quiet;
    DatasetPtr dataset = OpenGeoTiff(path);
    if (!dataset)
        return "not a GeoTIFF";
    if (GDALGetRasterXSize(dataset.get()) <= 0 || GDALGetRasterYSize(dataset.get()) <= 0)
        return "the coverage service sent an empty raster";
    if (!IsOneBandOf(dataset.get(), GDT_Byte))
        return "not a 1-band Byte raster";
    return std::nullopt;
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
    UniqueFd placeholder(
        CreateTemporaryFile(folder.empty() ? std::string() : folder.string() + "/", temporary));
    if (placeholder.Get() < 0)
        return platform::ErrorReason(errno);
    placeholder.Close();
    // A hard link costs nothing where the download and the result share a file system; a copy
    // does the same elsewhere.
    fs::remove(temporary, ec);
    fs::create_hard_link(source, temporary, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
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
    UniqueFd fd(CreateTemporaryFile(path.parent_path().string() + "/", temporary));
    if (fd.Get() < 0)
        return "could not write " + path.string() + ": " + platform::ErrorReason(errno);
    const bool written =
        ::write(fd.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = written ? 0 : errno;
    if (!fd.Close() || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int reason = error ? error : errno;
        ::unlink(temporary.c_str());
        return "could not write " + path.string() + ": " + platform::ErrorReason(reason);
    }
    return std::nullopt;
}

} // namespace postprocess_detail
