#include "cli/Run.h"

#include "app/KestruneDlg.h"
#include "cache/TileCache.h"
#include "cli/AreaOption.h"
#include "cli/FetchRun.h"
#include "cli/OnlyBoxRun.h"
#include "cli/Options.h"
#include "cli/PlanListing.h"
#include "cli/Report.h"
#include "mosaic/Mosaic.h"
#include "planning/AreaShape.h"
#include "planning/AreaValidation.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

using namespace resources;

namespace cli {

namespace {

namespace fs = std::filesystem;

// --bbox W,S,E,N: the four edges, or, where W > E, the box across the antimeridian as an area
// that runs on past 180 and keeps all its cells.
void BoxOfBbox(const Options& options, FetchRequest& request) {
    const double west = planning::ReadCoordinate(options.bboxWest);
    const double east = planning::ReadCoordinate(options.bboxEast);
    if (!(west > east)) {
        request.south = options.bboxSouth, request.north = options.bboxNorth;
        request.west = options.bboxWest, request.east = options.bboxEast;
        return;
    }
    const double south = planning::ReadCoordinate(options.bboxSouth);
    const double north = planning::ReadCoordinate(options.bboxNorth);
    request.area = std::make_shared<planning::AreaShape>(
        planning::WholeBoxArea({.west = west, .south = south, .east = east + 360, .north = north}));
}

// The request the options ask for, its relative names taken from the start directory. False,
// with the reason printed, when the CA file cannot be read.
bool RequestOf(const Options& options, const fs::path& startDirectory, FetchRequest& request) {
    request.south = options.south;
    request.north = options.north;
    request.west = options.west;
    request.east = options.east;
    if (!options.bboxWest.empty())
        BoxOfBbox(options, request);
    request.types = options.types;
    if (!options.source.empty())
        request.sources[options.types.front()] = options.source;
    request.verbose = options.verbose;
    request.noCache = options.noCache;
    if (!options.cacheDir.empty())
        request.cacheFolder =
            (startDirectory / platform::PathFromUtf8(options.cacheDir)).lexically_normal().string();
    request.cacheMaxBytes = options.cacheMaxBytes;
    request.cacheHardLinks = options.cacheHardLinks;
    request.proxy = options.proxy;
    if (options.caFile.empty())
        return true;
    const fs::path caFile = startDirectory / platform::PathFromUtf8(options.caFile);
    // Opened without waiting and only as a regular file: a FIFO would block the start.
    const platform::File file = platform::File::OpenExisting(
        caFile.string(), platform::File::Access::Read, platform::File::Links::Followed);
    const char* problem = nullptr;
    if (!file.IsOpen())
        problem = std::strerror(errno);
    else if (const auto status = file.Status(); !status || !status->regular)
        problem = "not a regular file";
    if (problem) {
        std::fprintf(stderr, "kestrune-fetch: cannot read the CA file '%s': %s\n",
                     platform::Utf8FromPath(caFile).c_str(), problem);
        return false;
    }
    request.caFile = caFile.string();
    return true;
}

// --cache-info: where the cache is, how much it holds and its cap; nothing is fetched.
int PrintCacheInfo(CKestruneDlg& dlg, const FetchRequest& request) {
    std::string problem;
    const auto store = dlg.OpenCacheFor(request, problem);
    if (!store) {
        std::fprintf(stderr, "kestrune-fetch: the tile cache cannot be used: %s\n",
                     problem.c_str());
        return 1;
    }
    const cache::CacheInfo info = store->Info();
    std::printf("folder: %s\ntiles: %d\nsize: %s (%llu bytes)\ncap: %s (%llu bytes)\n",
                info.folder.string().c_str(), info.tiles, cache::SizeText(info.bytes).c_str(),
                static_cast<unsigned long long>(info.bytes), cache::SizeText(info.cap).c_str(),
                static_cast<unsigned long long>(info.cap));
    return 0;
}

// --list: the plan, tile by tile, and its counts; nothing is fetched.
int ListPlan(CKestruneDlg& dlg, FetchRequest request) {
    std::int64_t bytesToFetch = 0;
    request.planOnly = true;
    request.onTilePlanned = [&bytesToFetch](const planning::PlannedTile& tile, bool present) {
        PrintPlannedTile(stdout, tile, present);
        if (!present)
            bytesToFetch += tile.estimate;
    };
    const FetchResult plan = dlg.Fetch(request);
    if (plan.refused)
        return ExitUsage;
    PrintPlanCounts(stdout, plan.present, plan.toFetch, bytesToFetch);
    return 0;
}

// Makes the output folder (an absolute one stays as it is) and says where it is, links
// resolved, in `directory`. An exit code when it cannot be used, with the reason printed.
std::optional<int> MakeOutputDirectory(const fs::path& startDirectory, const Options& options,
                                       fs::path& directory) {
    std::error_code ec;
    const fs::path output = startDirectory / platform::PathFromUtf8(options.output);
    // A file named as the output folder is a typing mistake, not a failure of the fetch.
    if (const fs::file_status status = fs::status(output, ec);
        fs::exists(status) && !fs::is_directory(status)) {
        std::fprintf(stderr,
                     "kestrune-fetch: %s names a file, not a folder: '%s'\n"
                     "Try 'kestrune-fetch --help' for more information.\n",
                     OptionNamed(names::kOutput).c_str(), platform::Utf8FromPath(output).c_str());
        return ExitUsage;
    }
    ec.clear();
    fs::create_directories(output, ec);
    if (!ec)
        directory = fs::canonical(output, ec);
    if (ec) {
        std::fprintf(stderr, "kestrune-fetch: cannot use '%s' as the output directory: %s\n",
                     platform::Utf8FromPath(output).c_str(), ec.message().c_str());
        return 1;
    }
    return std::nullopt;
}

// Where the report goes, if one is asked for. A report that could not be written is a usage
// error, told before anything is fetched (and once the output directory is there, which may
// hold it): false, with the reason printed.
bool ReportOf(const Options& options, const fs::path& startDirectory,
              std::optional<ReportTarget>& report) {
    if (options.report.empty() || options.list)
        return true;
    report.emplace();
    if (options.report == "-")
        return true;
    report->path =
        (startDirectory / platform::PathFromUtf8(options.report)).lexically_normal().string();
    if (auto problem = CheckReportPath(report->path)) {
        std::fprintf(stderr, "kestrune-fetch: %s\n", problem->c_str());
        return false;
    }
    return true;
}

// The raster of the box the options ask for, into the request. False when it cannot be made,
// with the reason printed: told before anything is fetched.
bool RasterOf(const Options& options, const fs::path& startDirectory, FetchRequest& request) {
    if (options.mosaic.empty())
        return true;
    RasterWanted raster;
    // Named in the system's own way ("out\\box.tif" on Windows) wherever it is shown.
    raster.file = (startDirectory / platform::PathFromUtf8(options.mosaic)).lexically_normal();
    // The parser refused an unknown one already.
    if (!options.resampling.empty())
        (void)mosaic::ResamplingFromName(options.resampling, raster.resampling);
    mosaic::RasterSettings& settings = raster.settings;
    settings.grid.targetSrs = options.targetSrs;
    settings.grid.resolutionX = options.resolutionX;
    settings.grid.resolutionY = options.resolutionY;
    settings.grid.aligned = options.targetAligned;
    if (!options.like.empty())
        settings.grid.like = startDirectory / platform::PathFromUtf8(options.like);
    settings.heights =
        options.ellipsoidal ? mosaic::Heights::Ellipsoidal : mosaic::Heights::Orthometric;
    settings.fillVoidsDistance = options.fillVoids;
    std::string problem = mosaic::CheckMosaicOutput(raster.file);
    // A grid that cannot be missing, a CRS PROJ does not know.
    if (problem.empty())
        problem = mosaic::CheckRasterSettings(settings, options.types.front(), raster.file);
    if (!problem.empty()) {
        std::fprintf(stderr, "kestrune-fetch: %s\n", problem.c_str());
        return false;
    }
    request.raster = std::move(raster);
    request.onlyBox = options.onlyBox;
    return true;
}

} // namespace

int Run(const Options& options) {
    // The start directory: relative options are under it. The dialog's stored output
    // directory is never used by the command line.
    std::error_code ec;
    const fs::path startDirectory = fs::current_path(ec);
    if (ec) {
        std::fprintf(stderr, "kestrune-fetch: cannot read the current directory: %s\n",
                     ec.message().c_str());
        return 1;
    }

    platform::HeadlessBackend backend;
    platform::SetBackend(&backend);
    struct BackendReset {
        ~BackendReset() { platform::SetBackend(nullptr); }
    } backendReset;

    CKestruneDlg dlg;
    dlg.Create();
    if (options.cacheInfo) {
        FetchRequest request;
        return RequestOf(options, startDirectory, request) ? PrintCacheInfo(dlg, request)
                                                           : ExitUsage;
    }

    fs::path outputDirectory;
    if (const std::optional<int> exit =
            MakeOutputDirectory(startDirectory, options, outputDirectory))
        return *exit;
    std::optional<ReportTarget> report;
    if (!ReportOf(options, startDirectory, report))
        return ExitUsage;

    FetchRequest request;
    if (!RequestOf(options, startDirectory, request))
        return ExitUsage;
    request.outputDirectory = outputDirectory;
    if (!options.area.empty()) {
        const fs::path mosaic = options.mosaic.empty()
                                    ? fs::path()
                                    : startDirectory / platform::PathFromUtf8(options.mosaic);
        if (!ReadAreaOption(startDirectory / platform::PathFromUtf8(options.area), mosaic,
                            request.area))
            return ExitUsage;
    }
    if (options.list)
        return ListPlan(dlg, std::move(request));

    if (!RasterOf(options, startDirectory, request))
        return ExitUsage;
    FetchRunOptions run;
    run.quiet = options.quiet;
    run.verbose = options.verbose;
    run.report = report;
    run.types = request.types;
    run.outputDirectory = request.outputDirectory.string();
    if (request.onlyBox)
        return RunOnlyBox(dlg, request, run);
    return RunFetch(dlg, request, run);
}

} // namespace cli
