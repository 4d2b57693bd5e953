#include "postprocess/Worker.h"

#include "postprocess/ArchiveReader.h"
#include "postprocess/FileDigest.h"
#include "postprocess/GeoTiffTile.h"
#include "postprocess/GridFloat.h"
#include "postprocess/PublishFile.h"
#include "postprocess/TemporaryPaths.h"
#include "postprocess/TileCheck.h"

#include "planning/Attribution.h"
#include "planning/TileOnDisk.h"
#include "platform/ErrorText.h"
#include "platform/File.h"
#include "platform/MessageQueue.h"
#include "platform/PrintableText.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

fs::path AsPath(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return platform::PathFromUtf8(text);
}

// Names the body by what the server called it, when it turned out not to be a tile.
std::string NotATile(const std::string& what, const std::string& contentType) {
    if (contentType.empty())
        return what;
    return what + " (the server sent " + contentType + ")";
}

// A body GDAL cannot open as a GeoTIFF is explained by what the server called it; other
// problems speak for themselves.
std::string ExplainedRasterProblem(const std::string& problem, const std::string& contentType) {
    return problem == "not a GeoTIFF" ? NotATile(problem, contentType) : problem;
}

struct UnpackResult {
    int extracted = 0;
    std::optional<std::string> problem; // the first item that failed, and why
};

// Extracts every item below `folder` (the worker's folder text). An item whose destination
// would not lie below the folder is skipped; any other item that cannot be extracted counts
// as a failure, and the loop goes on.
UnpackResult Unpack(ArchiveReader* reader, const std::string& folder) {
    UnpackResult result;
    ArchiveItem item;
    if (GetArchiveItem(reader, -1, item) != ArchiveStatus::Success)
        return {0, "the archive cannot be read"};
    const std::int32_t count = item.index;
    for (std::int32_t index = 0; index < count; ++index) {
        if (GetArchiveItem(reader, index, item) != ArchiveStatus::Success) {
            if (!result.problem)
                result.problem = "damaged archive (item " + std::to_string(index + 1) + ")";
            continue;
        }
        const std::string destination = folder + "\\" + item.name;
        if (!postprocess_detail::LiesBelow(AsPath(folder), AsPath(destination)))
            continue;
        const ArchiveStatus status = ExtractArchiveItem(reader, index, destination);
        if (status == ArchiveStatus::Success)
            ++result.extracted;
        else if (!result.problem)
            result.problem = status == ArchiveStatus::DecompressionFailed
                                 ? LastArchiveProblem(reader) + " in " + item.name
                                 : LastArchiveProblem(reader) + " (writing " + item.name + ")";
    }
    return result;
}

// The base of the archive reader's targets: the output directory the plan's paths are under.
std::string ArchiveBase(const planning::PlannedTile& plan) {
    return plan.outputDirectory.empty() ? std::string()
                                        : platform::Utf8FromPath(plan.outputDirectory);
}

// The tile is in place where the plan says.
void Succeeded(WorkerReport& report, const planning::PlannedTile& plan) {
    report.succeeded = true;
    report.resultPaths = TileFiles(plan);
}

// The last part of an item's name, "\\" and "/" both separating.
std::string ItemBaseName(const std::string& name) {
    const std::size_t separator = name.find_last_of("\\/");
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The tile's .hgt is what the next fetch looks for, so an archive without it is no tile. Only
// that entry is taken, to the tile's own name: anything else in the archive (another tile's
// .hgt above all) would overwrite what lies on disk under a name this tile does not own.
WorkerReport UnpackSrtm(const planning::PlannedTile& plan, const std::string& download,
                        const std::string& contentType) {
    WorkerReport report;
    ArchiveReaderPtr reader(OpenArchive(download, ArchiveBase(plan)));
    if (!reader) {
        report.reason = NotATile("not a ZIP archive", contentType);
        return report;
    }
    const fs::path result = AsPath(planning::ResultOnDisk(plan));
    const std::string wanted = result.filename().string();
    ArchiveItem item;
    if (GetArchiveItem(reader.get(), -1, item) != ArchiveStatus::Success) {
        report.reason = "the archive cannot be read";
        return report;
    }
    const std::int32_t count = item.index;
    std::int32_t found = -1;
    for (std::int32_t index = 0; index < count && found < 0; ++index)
        if (GetArchiveItem(reader.get(), index, item) == ArchiveStatus::Success &&
            SameNoCase(ItemBaseName(item.name), wanted))
            found = index;
    if (found < 0) {
        report.reason = "the archive holds no " + wanted;
        return report;
    }
    const ArchiveStatus status = ExtractArchiveItem(reader.get(), found, plan.resultPath);
    if (status != ArchiveStatus::Success) {
        report.reason = status == ArchiveStatus::DecompressionFailed
                            ? LastArchiveProblem(reader.get()) + " in " + wanted
                            : LastArchiveProblem(reader.get()) + " (writing " + wanted + ")";
        return report;
    }
    if (planning::InspectTileOnDisk(plan) != planning::TileOnDisk::Tile) {
        report.reason = "not a tile: " + planning::BadTileReason(plan);
        std::error_code ec;
        fs::remove(result, ec);
        return report;
    }
    Succeeded(report, plan);
    return report;
}

// The NLCD tile folder is what a later fetch takes as the finished tile, so it is built under
// a temporary name and appears only when every item is in it.
WorkerReport UnpackNlcd(const planning::PlannedTile& plan, const std::string& download,
                        const std::string& contentType) {
    WorkerReport report;
    ArchiveReaderPtr reader(OpenArchive(download, ArchiveBase(plan)));
    if (!reader) {
        report.reason = NotATile("not a ZIP archive", contentType);
        return report;
    }
    postprocess_detail::BuildingDirectory building;
    if (!building.Create(AsPath(planning::ResultOnDisk(plan)))) {
        report.reason = "could not make the tile folder: " + platform::ErrorReason(errno);
        return report;
    }
    // The reader places items relative to the output directory.
    const fs::path folder = plan.outputDirectory.empty()
                                ? building.Path()
                                : building.Path().lexically_relative(plan.outputDirectory);
    const UnpackResult unpacked = Unpack(reader.get(), platform::Utf8FromPath(folder));
    if (unpacked.problem)
        report.reason = *unpacked.problem;
    else if (unpacked.extracted == 0)
        report.reason = "the archive is empty";
    else if (!building.Publish())
        report.reason = "could not put the tile folder in place: " + platform::ErrorReason(errno);
    else
        Succeeded(report, plan);
    return report;
}

WorkerReport ConvertNed(const planning::PlannedTile& plan, const std::string& download,
                        const std::string& contentType) {
    WorkerReport report;
    const fs::path folder = AsPath(planning::ResultOnDisk(plan));
    if (auto problem = NedPlacementProblem(download, plan)) {
        report.reason = *problem;
        return report;
    }
    if (auto problem = ConvertToGridFloat(download, folder)) {
        report.reason = ExplainedRasterProblem(*problem, contentType);
        return report;
    }
    // The raster and its header, the tile's exact grid (.vrt) and whatever else GDAL wrote
    // (the projection, its metadata): everything a user of the tile may open.
    Succeeded(report, plan);
    return report;
}

// Copernicus tiles stay GeoTIFF: one cellsize cannot describe their cells above 50 degrees,
// which are not square. The product's attribution goes beside them before the first tile.
WorkerReport PublishCopernicus(const planning::PlannedTile& plan, const std::string& download,
                               const std::string& contentType,
                               const std::optional<std::optional<std::string>>& blocksVerdict) {
    WorkerReport report;
    if (auto problem = postprocess_detail::CopernicusTileProblem(download, plan, blocksVerdict)) {
        report.reason = ExplainedRasterProblem(*problem, contentType);
        return report;
    }
    const fs::path result = AsPath(planning::ResultOnDisk(plan));
    if (auto problem = postprocess_detail::WriteFileOnce(result.parent_path() / "ATTRIBUTION.txt",
                                                         planning::AttributionText(plan.dataType)))
        report.reason = *problem;
    else if (auto failed = postprocess_detail::PublishFileCopy(download, result))
        report.reason = *failed;
    else
        Succeeded(report, plan);
    return report;
}

// The service's GeoTIFF is the tile: it goes into the tile folder as it came, so its class
// codes, colour table and nodata are the service's own.
WorkerReport PublishCoverageTile(const planning::PlannedTile& plan, const std::string& download,
                                 const std::string& contentType) {
    WorkerReport report;
    if (auto problem = postprocess_detail::CoverageTileProblem(download, plan)) {
        report.reason = ExplainedRasterProblem(*problem, contentType);
        return report;
    }
    const fs::path folder = AsPath(planning::ResultOnDisk(plan));
    postprocess_detail::BuildingDirectory building;
    if (!building.Create(folder)) {
        report.reason = "could not make the tile folder: " + platform::ErrorReason(errno);
        return report;
    }
    const std::string name = folder.filename().string() + ".tif";
    if (auto problem = postprocess_detail::PublishFileCopy(download, building.Path() / name))
        report.reason = *problem;
    else if (!building.Publish())
        report.reason = "could not put the tile folder in place: " + platform::ErrorReason(errno);
    else
        Succeeded(report, plan);
    return report;
}

} // namespace

std::vector<std::string> TileFiles(const planning::PlannedTile& tile) {
    const std::string& resultPath = tile.resultPath;
    const fs::path onDisk = platform::PathFromUtf8(planning::ResultOnDisk(tile));
    std::error_code ec;
    if (!fs::is_directory(onDisk, ec))
        return {resultPath};
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(onDisk, ec))
        if (entry.is_regular_file(ec))
            files.push_back(resultPath + "/" + entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

WorkerReport ProcessDownload(const planning::PlannedTile& plan, const std::string& downloadPath,
                             const std::string& contentType,
                             const std::optional<std::optional<std::string>>& blocksVerdict) {
    const auto start = std::chrono::steady_clock::now();
    WorkerReport report;
    report.reason = "no post-processing for this product";
    // Writes go only into real folders below the output directory, never through a link.
    if (auto problem = postprocess_detail::LinkedFolderProblem(AsPath(plan.resultPath),
                                                               plan.outputDirectory)) {
        report.reason = *problem;
        return report;
    }
    switch (plan.dataType) {
    case Srtm1:
        report = UnpackSrtm(plan, downloadPath, contentType);
        break;
    case Nlcd2021:
        report = plan.fromCoverageService ? PublishCoverageTile(plan, downloadPath, contentType)
                                          : UnpackNlcd(plan, downloadPath, contentType);
        break;
    case Cop30:
    case Cop90:
        report = PublishCopernicus(plan, downloadPath, contentType, blocksVerdict);
        break;
    case Ned1:
    case Ned13:
        report = ConvertNed(plan, downloadPath, contentType);
        break;
    }
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

unsigned ProcessTileThread(void* param) {
    WorkerJob* job = static_cast<WorkerJob*>(param);
    // Nothing may stop the worker before the deletion, the two flags and the post: the fetch
    // waits for every worker's message.
    try {
        if (job->beforeProcessing)
            job->beforeProcessing();
        const std::string download = planning::DownloadOnDisk(job->plan);
        if (auto problem = postprocess_detail::FileDigestProblem(download, job->expectedDigest))
            job->report.reason = *problem;
        else
            job->report =
                ProcessDownload(job->plan, download, job->contentType, job->blocksVerdict);
    } catch (const std::exception& error) {
        job->report.succeeded = false;
        job->report.reason = error.what();
    } catch (...) {
        job->report.succeeded = false;
        job->report.reason = "unexpected error";
    }
    // The reason may quote the server (its Content-Type, a coverage service's words).
    job->report.reason = platform::PrintableText(job->report.reason);
    platform::RemoveFile(planning::DownloadOnDisk(job->plan));
    if (job->afterProcessing)
        job->afterProcessing(job->report.succeeded);
    const platform::WindowHandle window = job->notifyWindow;
    job->processed.store(true, std::memory_order_release);
    job->workerRunning.store(false, std::memory_order_release);
    platform::PostMessage(window, WM_WORKER_DONE, 0, 0);
    return 0;
}

bool StartProcessTileThread(WorkerJob* job) {
    try {
        std::thread(ProcessTileThread, job).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
