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

#include <cstdio>
#include <optional>

using namespace download;

namespace cli {

namespace {

// Ctrl-C, SIGTERM and SIGHUP (on Windows Ctrl+C and the console's closing) press Cancel: the
// quit request they post is what the fetch's pump takes as Cancel. Made before any other
// thread, so that none of them is interrupted by a signal.
class CancelOnSignal {
public:
    CancelOnSignal() : m_events([](int) { platform::PostQuitMessage(0); }) {}

    // The first signal that cancelled the fetch, 0 when none came.
    int Signal() const { return m_events.First(); }

private:
    platform::ConsoleStopEvents m_events;
};

// The fetch as a person follows it: the plan's counts, one line per tile as it ends, and on a
// terminal a live line below them.
class FetchPrinter : public FetchEvents {
public:
    FetchPrinter(const CKestruneDlg& dlg, bool quiet, ProgressLine* live)
        : m_dlg(dlg), m_quiet(quiet), m_live(live) {}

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
        if (!m_quiet)
            Print(RetryingText(job.plan.code, seconds, reason));
    }
    void OnTransferEnded(const TileJob& job) override {
        if (!job.transfer.downloaded)
            PrintTile(job);
    }
    void OnWorkerEnded(const TileJob& job) override { PrintTile(job); }

private:
    ProgressFigures Figures() const {
        const FetchProgress f = m_dlg.Progress();
        return ProgressFigures{f.downloaded, f.processed, f.toFetch, f.megabytes, f.megabytesTotal};
    }
    void PrintTile(const TileJob& job) {
        if (!m_quiet)
            Print(TileLine(ResultOf(job)));
    }
    void Print(const std::string& line) {
        if (m_live) {
            m_live->PrintAbove(line, Figures());
            return;
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    const CKestruneDlg& m_dlg;
    bool m_quiet;
    ProgressLine* m_live;
};

// Builds the raster of the box once the tiles are on disk; a signal cancels it. Returns false
// when no raster was made; `line` says what became of it.
bool BuildTheMosaic(const FetchOutcome& outcome, const FetchRunOptions& options,
                    const CancelOnSignal& signals, ProgressLine* live, std::string& line) {
    const auto starting = [&] {
        if (options.quiet)
            return;
        if (live)
            live->Clear();
        std::printf("%s\n", kBuildingMosaicText);
        std::fflush(stdout);
    };
    int shownPercent = -1;
    const MosaicStepResult result =
        RunMosaicStep(outcome, options.mosaicPath, starting, [&](double fraction) {
            const int percent = static_cast<int>(fraction * 100);
            if (live && percent != shownPercent) {
                shownPercent = percent;
                std::printf("\r\033[K%s %d%%", kBuildingMosaicText, percent);
                std::fflush(stdout);
            }
            return signals.Signal() == 0;
        });
    if (live)
        std::printf("\r\033[K");
    line = result.text;
    return result.built;
}

} // namespace

int ExitStatusOf(const FetchOutcome& outcome, int cancelSignal) {
    if (outcome.cancelled)
        return cancelSignal > 0 ? 128 + cancelSignal : ExitInterrupted;
    if (outcome.Failed() > 0 || outcome.Count(TileOutcome::Cancelled) > 0)
        return ExitSomeTileMissing;
    if (outcome.Count(TileOutcome::Present) + outcome.Count(TileOutcome::Processed) == 0)
        return ExitSomeTileMissing; // nothing found for the box
    return 0;
}

int RunFetch(CKestruneDlg& dlg, FetchRequest request, const FetchRunOptions& options) {
    std::optional<ProgressLine> live;
    if (!options.quiet && platform::IsTerminal(stdout))
        live.emplace(stdout);
    FetchPrinter printer(dlg, options.quiet, live ? &*live : nullptr);
    request.observer = &printer;

    int cancelSignal = 0;
    std::string mosaicLine;
    bool mosaicFailed = false;
    FetchResult result;
    {
        CancelOnSignal signals;
        result = dlg.Fetch(request);
        const FetchOutcome& outcome = result.outcome;
        if (!result.refused && !outcome.cancelled && !options.mosaicPath.empty()) {
            mosaicFailed =
                !BuildTheMosaic(outcome, options, signals, live ? &*live : nullptr, mosaicLine);
        }
        cancelSignal = signals.Signal();
    }
    if (live)
        live->Clear();
    // The box, the source or the set-up was refused, and the box said why.
    if (result.refused)
        return ExitUsage;

    FetchOutcome& outcome = result.outcome;
    if (cancelSignal != 0 && mosaicFailed) {
        outcome.cancelled = true; // the mosaic was cancelled; the tiles stay as they are
        result.downloadText = CanceledText(result.downloaded);
    }
    std::printf("%s\n%s\n", result.downloadText.c_str(), result.processText.c_str());
    if (!mosaicLine.empty())
        std::printf("%s\n", mosaicLine.c_str());
    for (const TileResult& tile : outcome.tiles)
        if (tile.outcome != TileOutcome::Present && tile.outcome != TileOutcome::Processed)
            std::printf("%s\n", TileLine(tile).c_str());
    if (!options.quiet)
        std::printf("%s\n", SummaryLine(outcome).c_str());
    std::fflush(stdout);

    return FinalStatus(outcome, cancelSignal, mosaicFailed, options.reportPath);
}

int FinalStatus(const FetchOutcome& outcome, int cancelSignal, bool mosaicFailed,
                const std::string& reportPath) {
    int status = ExitStatusOf(outcome, cancelSignal);
    if (mosaicFailed && status == 0)
        status = ExitSomeTileMissing;
    if (!reportPath.empty()) {
        if (auto problem = WriteReport(reportPath, outcome)) {
            std::fprintf(stderr, "kestrune-fetch: cannot write the report '%s': %s\n",
                         reportPath.c_str(), problem->c_str());
            if (status == 0)
                status = ExitSomeTileMissing;
        }
    }
    return status;
}

} // namespace cli
