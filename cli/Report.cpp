#include "cli/Report.h"

#include "planning/DataType.h"
#include "platform/ErrorText.h"
#include "resources/Version.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace download;

namespace cli {

namespace {

using Json = nlohmann::ordered_json; // the fields in the order a reader expects them

// "2026-12-19T08:30:05Z"
std::string UtcText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The sources of a run are kept as one text, in the order of its products.
std::vector<std::string> SplitSources(const std::string& joined) {
    std::vector<std::string> sources;
    std::size_t start = 0;
    while (start < joined.size()) {
        std::size_t space = joined.find(' ', start);
        if (space == std::string::npos)
            space = joined.size();
        if (space > start)
            sources.push_back(joined.substr(start, space - start));
        start = space + 1;
    }
    return sources;
}

Json TileJson(const TileResult& tile) {
    return Json{{"code", tile.plan.code},    {"product", ProductShortName(tile.plan.dataType)},
                {"url", tile.plan.url},      {"outcome", OutcomeKey(tile.outcome)},
                {"reason", tile.reason},     {"httpStatus", tile.httpStatus},
                {"bytes", tile.bytes},       {"seconds", tile.seconds},
                {"attempts", tile.attempts}, {"results", tile.resultPaths}};
}

Json RasterJson(const std::optional<BoxRasterReport>& raster) {
    if (!raster)
        return nullptr;
    Json json{{"path", raster->path}, {"status", raster->status}, {"reason", raster->reason}};
    json["crs"] = raster->crs.empty() ? Json(nullptr) : Json(raster->crs);
    json["width"] = raster->width;
    json["height"] = raster->height;
    json["nodata"] = raster->nodata ? Json(*raster->nodata) : Json(nullptr);
    json["notOnDisk"] = raster->notOnDisk;
    Json bad = Json::array();
    for (const BoxRasterReport::BadTile& tile : raster->badTiles)
        bad.push_back({{"path", tile.path}, {"reason", tile.reason}});
    json["badTiles"] = bad;
    json["notes"] = raster->notes;
    return json;
}

// A temporary name beside `path` that nobody holds: created here, never opened through a link.
int CreateTemporary(const std::string& path, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes all of `text`; the errno of the failure, 0 when done.
int WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace

std::string ReportJson(const FetchOutcome& outcome, const ReportContext& context) {
    const planning::Area& box = outcome.area;
    Json report;
    report["schema"] = {{"name", kReportSchemaName}, {"version", kReportSchemaVersion}};
    report["program"] = {{"name", "kestrune-fetch"}, {"version", resources::kVersion}};
    report["started"] = UtcText(context.started);
    report["ended"] = UtcText(context.ended);
    report["seconds"] = std::chrono::duration<double>(context.ended - context.started).count();
    report["box"] = {
        {"south", box.south}, {"north", box.north}, {"west", box.west}, {"east", box.east}};

    std::vector<DataType> types = context.types;
    if (types.empty())
        types.push_back(outcome.dataType);
    const std::vector<std::string> sources = SplitSources(outcome.source);
    Json typeNames = Json::array();
    Json sourceList = Json::array();
    for (std::size_t i = 0; i < types.size(); ++i) {
        typeNames.push_back(ProductShortName(types[i]));
        sourceList.push_back({{"type", ProductShortName(types[i])},
                              {"url", i < sources.size() ? sources[i] : std::string()}});
    }
    report["types"] = typeNames;
    report["sources"] = sourceList;
    report["outputDirectory"] = context.outputDirectory;
    report["cancelled"] = outcome.cancelled;

    Json totals{{"tiles", outcome.tiles.size()}};
    std::int64_t bytes = 0;
    for (const TileResult& tile : outcome.tiles)
        bytes += tile.bytes;
    for (TileOutcome kind :
         {TileOutcome::Present, TileOutcome::Processed, TileOutcome::NotOnServer,
          TileOutcome::TransferFailed, TileOutcome::ProcessingFailed, TileOutcome::Cancelled})
        totals[OutcomeKey(kind)] = outcome.Count(kind);
    totals["bytes"] = bytes;
    report["totals"] = totals;

    Json tiles = Json::array();
    for (const TileResult& tile : outcome.tiles)
        tiles.push_back(TileJson(tile));
    report["tiles"] = tiles;
    report["raster"] = RasterJson(context.raster);
    // Texts from servers and file systems need not be UTF-8; the report always is.
    return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<std::string> CheckReportPath(const std::string& path) {
    // Not through a link either: renaming onto /dev/stdout would replace the link itself, for
    // every program of the system when run as root.
    struct stat target {};
    if (::lstat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return "the report '" + path + "' is not a regular file (use --report - for standard " +
               "output)";
    // The one sure test that the report can be written is to make its temporary file.
    std::string probe;
    const int fd = CreateTemporary(path, probe);
    if (fd < 0)
        return "cannot write the report '" + path + "': " + platform::ErrorReason(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

std::optional<std::string> WriteReport(const ReportTarget& target, const std::string& json) {
    if (target.path.empty()) {
        if (const int error = WriteAll(target.stdoutFd, json))
            return platform::ErrorReason(error);
        return std::nullopt;
    }
    std::string temporary;
    const int fd = CreateTemporary(target.path, temporary);
    if (fd < 0)
        return platform::ErrorReason(errno);
    int error = WriteAll(fd, json);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // Checked again at the last moment: the report replaces a file, never a device or folder.
    struct stat existing {};
    if (error == 0 && ::lstat(target.path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        error = EEXIST;
    if (error == 0 && ::rename(temporary.c_str(), target.path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return platform::ErrorReason(error);
    }
    return std::nullopt;
}

} // namespace cli
