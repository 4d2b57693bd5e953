#include "cli/Report.h"

#include "cli/Options.h"

#include "planning/DataType.h"
#include "platform/AtomicReplace.h"
#include "platform/ErrorText.h"
#include "platform/File.h"
#include "platform/StandardOutput.h"
#include "platform/TemporaryName.h"
#include "platform/UtcTime.h"
#include "platform/Utf8Path.h"
#include "resources/Version.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

using namespace download;

namespace cli {

namespace {

using Json = nlohmann::ordered_json; // the fields in the order a reader expects them
namespace fs = std::filesystem;

// "2026-12-19T08:30:05Z"
std::string UtcText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    const std::tm utc = platform::UtcTime(seconds);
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
    return Json{{"code", tile.plan.code},
                {"product", ProductShortName(tile.plan.dataType)},
                {"url", tile.plan.url},
                {"outcome", OutcomeKey(tile.outcome)},
                {"reason", tile.reason},
                {"httpStatus", tile.httpStatus},
                {"bytes", tile.bytes},
                {"seconds", tile.seconds},
                {"attempts", tile.attempts},
                {"results", tile.resultPaths},
                {"source", SourceKey(tile.source)}};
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
    json["filledCells"] = raster->filledCells;
    json["filledMask"] = raster->filledMask.empty() ? Json(nullptr) : Json(raster->filledMask);
    json["geoidRemoved"] =
        raster->geoidRemoved.empty() ? Json(nullptr) : Json(raster->geoidRemoved);
    return json;
}

// A temporary file beside `path` that nobody holds: created here, never opened through a link.
platform::File CreateTemporary(const std::string& path, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".part-" + std::to_string(platform::CurrentProcessId()) + "-" +
                    std::to_string(attempt);
        platform::File file = platform::File::CreateNew(temporary);
        if (file.IsOpen() || errno != EEXIST)
            return file;
    }
    errno = EEXIST;
    return {};
}

// Removes the temporaries of `path`'s report that runs killed while writing it left: those of
// processes that are gone. Another run's that is writing the same report stays.
void RemoveAbandonedTemporaries(const std::string& path) {
    const fs::path report = platform::PathFromUtf8(path);
    const std::string prefix = report.filename().string() + ".part-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(report.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const char* digits = name.c_str() + prefix.size();
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        std::error_code ignored;
        if (end != digits && *end == '-' && pid > 0 && platform::ProcessGone(pid))
            fs::remove(entry.path(), ignored);
    }
}

// Whether something other than a regular file has the name `path`; a symbolic link counts as
// other, whatever it points to.
bool NamesOtherThanAFile(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(platform::PathFromUtf8(path), ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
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
    // A box across the antimeridian, held past 180, is told as GeoJSON tells it: west > east.
    report["box"] = {{"south", box.south},
                     {"north", box.north},
                     {"west", box.west},
                     {"east", box.east > 180 ? box.east - 360 : box.east}};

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
    if (NamesOtherThanAFile(path))
        return "the report '" + path + "' is not a regular file (use " + Dashed(names::kReport) +
               " - for standard output)";
    RemoveAbandonedTemporaries(path);
    // The one sure test that the report can be written is to make its temporary file.
    std::string probe;
    platform::File file = CreateTemporary(path, probe);
    if (!file.IsOpen())
        return "cannot write the report '" + path + "': " + platform::ErrorReason(errno);
    (void)file.Close();
    platform::RemoveFile(probe);
    return std::nullopt;
}

std::optional<std::string> WriteReport(const ReportTarget& target, const std::string& json) {
    if (target.path.empty()) {
        if (const int error =
                platform::WriteToDescriptor(target.stdoutFd, json.data(), json.size()))
            return platform::ErrorReason(error);
        return std::nullopt;
    }
    std::string temporary;
    platform::File file = CreateTemporary(target.path, temporary);
    if (!file.IsOpen())
        return platform::ErrorReason(errno);
    int error = file.WriteAll(json.data(), json.size()) ? 0 : errno;
    if (!file.Close() && error == 0)
        error = errno;
    // Checked again at the last moment: the report replaces a file, never a device or folder.
    if (error == 0 && NamesOtherThanAFile(target.path))
        error = EEXIST;
    if (error == 0)
        error = platform::ReplaceByRename(temporary, target.path);
    if (error != 0) {
        platform::RemoveFile(temporary);
        return platform::ErrorReason(error);
    }
    return std::nullopt;
}

} // namespace cli
