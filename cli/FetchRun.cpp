#include "cli/FetchRun.h"

#include "app/MosaicStep.h"
#include "cli/PlanListing.h"
#include "cli/ProgressLine.h"
#include "cli/Report.h"
#include "cli/TileLines.h"
#include "download/StatusTexts.h"
#include "mosaic/Mosaic.h"
#include "platform/Console.h"
#include "platform/MessageQueue.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

using namespace download;

namespace cli {

namespace {

// Ctrl-C, SIGTERM and SIGHUP press Cancel: the quit request they post is what the fetch's pump
// takes as Cancel. Made before any other thread, so that none of them is interrupted by a
// signal.
class CancelOnSignal {
public:
    // The handler only posts the quit request. The raster build learns of a signal by polling
    // Signal() from its progress callback instead.
    CancelOnSignal() : m_events([](int) { platform::PostQuitMessage(0); }) {}

    // The first signal that cancelled the fetch, 0 when none came.
    int Signal() const { return m_events.First(); }

private:
    platform::ConsoleStopEvents m_events;
};

// The fetch as a person follows it: the plan's counts, one line per tile as it ends, and on a
// terminal a live line below them.
class FetchPrinter : public FetchObserver {
public:
    // `live` is null when the run is quiet or stdout is no terminal. Neither it nor the dialog is
    // owned, so both must outlive the printer.
    FetchPrinter(const CKestruneDlg& dlg, bool quiet, bool verbose, ProgressLine* live)
        : m_dlg(dlg), m_quiet(quiet), m_verbose(verbose), m_live(live) {}

    void OnTransfersBegun() override {
        if (m_quiet)
            return;
        const FetchProgress f = m_dlg.Progress();
        char counts[128];
        const int present = f.present;
        const int toFetch = f.jobs;
        const int planned = present + toFetch;
        std::snprintf(counts, sizeof counts, "%d %s planned: %d present, %d to fetch", planned,
                      planned == 1 ? "tile" : "tiles", present, toFetch);
        Print(counts);
    }
    void OnTransferProgress(const TileJob&) override {
        if (m_live)
            m_live->Update(Figures());
    }
    void OnTransferRetrying(const TileJob& job, int seconds, const std::string& reason) override {
        const std::string line = RetryingText(job.plan.code, seconds, reason);
        if (m_verbose)
            PrintDiagnostic("* " + line);
        else if (!m_quiet)
            PrintDiagnostic(line);
    }
    void OnTransferEnded(const TileJob& job) override {
        if (!job.transfer.downloaded)
            PrintTile(job);
    }
    void OnWorkerEnded(const TileJob& job) override { PrintTile(job); }
    void OnRasterStarted() override {
        if (m_quiet)
            return;
        if (m_live)
            m_live->Clear();
        std::printf("%s\n", kBuildingMosaicText);
        std::fflush(stdout);
    }
    void OnRasterProgress(double fraction) override {
        if (m_live)
            m_live->UpdateRaster(static_cast<int>(fraction * 100));
    }

private:
    ProgressFigures Figures() const {
        const FetchProgress f = m_dlg.Progress();
        return ProgressFigures{f.downloaded, f.processed, f.toFetch, f.megabytes, f.megabytesTotal};
    }
    // With -q a failure waits for the end, where every tile not said yet is.
    void PrintTile(const TileJob& job) {
        if (m_quiet)
            return;
        const TileResult tile = ResultOf(job);
        if (EndedWell(tile))
            Print(TileLine(tile));
        else
            PrintDiagnostic(TileLine(tile));
        m_said.insert(tile.plan.index);
    }
    void PrintDiagnostic(const std::string& line) {
        if (m_live)
            m_live->Clear();
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        if (m_live)
            m_live->Update(Figures(), true);
    }
    void Print(const std::string& line) {
        if (m_live) {
            m_live->PrintAbove(line, Figures());
            return;
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

public:
    // Whether the tile of this plan index had its line printed as it ended.
    bool Said(int index) const { return m_said.count(index) != 0; }

private:
    const CKestruneDlg& m_dlg;
    bool m_quiet;
    bool m_verbose;
    ProgressLine* m_live;
    std::set<int> m_said;
};

} // namespace

// The order of the tests is the order of precedence: a cancel hides failed tiles, and those hide
// an empty result. SIGTERM (15) gives 128 + 15 = 143, and a cancel without a signal gives 130.
int ExitStatusOf(const FetchOutcome& outcome, int cancelSignal) {
    if (outcome.cancelled)
        return cancelSignal > 0 ? 128 + cancelSignal : ExitInterrupted;
    if (outcome.Failed() > 0 || outcome.Count(TileOutcome::Cancelled) > 0)
        return ExitSomeTileMissing;
    if (outcome.Count(TileOutcome::Present) + outcome.Count(TileOutcome::Processed) == 0)
        return ExitSomeTileMissing; // nothing found for the box
    return 0;
}

FetchResult FetchUntilSignal(CKestruneDlg& dlg, FetchRequest request, FetchObserver& observer,
                             int& signal) {
    request.observer = &observer;
    const CancelOnSignal signals;
    FetchResult result = dlg.Fetch(request);
    signal = signals.Signal();
    return result;
}

std::optional<ProgressLine> LiveLineOf(const FetchRunOptions& options) {
    std::optional<ProgressLine> live;
    if (!options.quiet && platform::IsTerminal(stdout))
        live.emplace(stdout);
    return live;
}

void PrintRasterEnd(const MosaicStepResult& raster, bool quiet) {
    if (!raster.built || !quiet)
        std::fprintf(raster.built ? stdout : stderr, "%s\n", raster.text.c_str());
}

BoxRasterReport RasterReportOf(const RasterWanted& wanted, const MosaicStepResult& raster) {
    return RasterReportOf(wanted.file, raster.raster ? &*raster.raster : nullptr, raster.text);
}

BoxRasterReport RasterReportOf(const std::filesystem::path& path, const mosaic::MosaicResult* made,
                               const std::string& notMadeText) {
    BoxRasterReport raster;
    raster.path = path.string();
    if (!made) {
        raster.status = "not-made";
        raster.reason = notMadeText;
        return raster;
    }
    using Status = mosaic::MosaicResult::Status;
    raster.status = made->Ok()                          ? "made"
                    : made->status == Status::Cancelled ? "cancelled"
                                                        : "failed";
    raster.reason = made->reason;
    if (made->Ok()) {
        raster.crs = made->crs;
        raster.width = made->width;
        raster.height = made->height;
        // A NaN nodata has no JSON number; null says as much as "none" would.
        if (std::isfinite(made->nodata))
            raster.nodata = made->nodata;
    }
    for (const std::filesystem::path& tile : made->missingTiles)
        raster.notOnDisk.push_back(tile.string());
    for (const mosaic::MosaicResult::BadTile& tile : made->badTiles)
        raster.badTiles.push_back({tile.path.string(), tile.reason});
    raster.notes = made->notes;
    raster.filledCells = made->filledCells;
    if (!made->filledMask.empty())
        raster.filledMask = std::filesystem::absolute(made->filledMask).string();
    raster.geoidRemoved = made->geoidRemoved;
    return raster;
}

ReportContext ReportContextOf(const FetchRunOptions& options) {
    ReportContext context;
    // The start time is taken at this call, so the context has to be made before the fetch begins.
    context.started = std::chrono::system_clock::now();
    context.types = options.types;
    context.outputDirectory = options.outputDirectory;
    return context;
}

// The context comes by value because its end time and perhaps the raster's status are completed
// here before it is written. `redirect` must still be in force when this is called.
int FinalStatus(const FetchOutcome& outcome, int cancelSignal, bool mosaicFailed,
                const FetchRunOptions& options, ReportContext context,
                const platform::StdoutToStderr& redirect) {
    int status = ExitStatusOf(outcome, cancelSignal);
    // A failed raster changes only a status of 0; a cancelled run keeps its 130 or 143.
    if (mosaicFailed && status == 0)
        status = ExitSomeTileMissing;
    if (!options.report)
        return status;
    context.ended = std::chrono::system_clock::now();
    // A build stopped by a signal may have been recorded as "failed" or "not-made"; the report
    // then calls it cancelled.
    if (context.raster && cancelSignal != 0 && mosaicFailed)
        context.raster->status = "cancelled";
    ReportTarget target = *options.report;
    // An empty path stands for standard output. Ordinary prints go to standard error in that case,
    // so the report is written to the descriptor that `redirect` holds.
    const bool toStdout = target.path.empty();
    if (toStdout)
        target.stdoutFd = redirect.Descriptor();
    // Text still in the buffer has to leave before the report is written, or it could come out
    // after it.
    std::fflush(stdout);
    if (auto problem = WriteReport(target, ReportJson(outcome, context))) {
        const std::string name = toStdout ? "-" : target.path;
        std::fprintf(stderr, "kestrune-fetch: cannot write the report '%s': %s\n", name.c_str(),
                     problem->c_str());
        if (status == 0)
            status = ExitSomeTileMissing;
    }
    return status;
}

int RunFetch(CKestruneDlg& dlg, const FetchRequest& request, const FetchRunOptions& options) {
    const platform::StdoutToStderr redirect(options.report && options.report->path.empty());
    ReportContext context = ReportContextOf(options);

    std::optional<ProgressLine> live = LiveLineOf(options);
    FetchPrinter printer(dlg, options.quiet, options.verbose, live ? &*live : nullptr);
    int cancelSignal = 0;
    FetchResult result = FetchUntilSignal(dlg, request, printer, cancelSignal);
    const bool mosaicFailed = result.raster && !result.raster->built;
    if (result.raster)
        context.raster = RasterReportOf(*request.raster, *result.raster);
    if (live)
        live->Clear();
    PrintCacheWarning(result.outcome);
    // The box, the source or the set-up was refused, and the box said why.
    if (result.refused)
        return ExitUsage;

    FetchOutcome& outcome = result.outcome;
    if (cancelSignal != 0 && mosaicFailed) {
        outcome.cancelled = true; // the mosaic was cancelled; the tiles stay as they are
        result.downloadText = CanceledText(result.downloaded);
    }
    // Standard output is for a person following the run (none of it with -q), standard error
    // for what went wrong, so a script can tell one from the other.
    if (!options.quiet)
        std::printf("%s\n%s\n", result.downloadText.c_str(), result.processText.c_str());
    if (result.raster)
        PrintRasterEnd(*result.raster, options.quiet);
    // Each tile's line once: those not said as they ended (all with -q, cancelled ones).
    for (const TileResult& tile : outcome.tiles) {
        if (printer.Said(tile.plan.index))
            continue;
        if (!EndedWell(tile))
            std::fprintf(stderr, "%s\n", TileLine(tile).c_str());
        else if (tile.outcome == TileOutcome::NotOnServer && !options.quiet)
            std::printf("%s\n", TileLine(tile).c_str());
    }
    if (!options.quiet)
        std::printf("%s\n", SummaryLine(outcome).c_str());
    std::fflush(stdout);
    std::fflush(stderr);

    return FinalStatus(outcome, cancelSignal, mosaicFailed, options, std::move(context), redirect);
}

} // namespace cli
