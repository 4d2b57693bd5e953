#include "cli/OnlyBoxRun.h"

#include "app/MosaicStep.h"
#include "app/OnlyBoxStep.h"
#include "cli/ProgressLine.h"
#include "cli/TileLines.h"
#include "platform/Console.h"

#include <cstdio>
#include <optional>

using namespace download;

namespace cli {

int RunOnlyBox(CKestruneDlg& dlg, FetchRequest request, const FetchRunOptions& options) {
    const platform::StdoutToStderr redirect(options.report && options.report->path.empty());
    ReportContext context = ReportContextOf(options);
    request.planOnly = true;
    FetchResult plan = dlg.Fetch(request);
    if (plan.refused)
        return ExitUsage;
    const std::vector<planning::PlannedTile> tiles = std::move(plan.planned);
    if (!options.quiet) {
        std::printf("%zu %s planned, only the box is read\n", tiles.size(),
                    tiles.size() == 1 ? "tile" : "tiles");
        std::fflush(stdout);
    }
    // On a terminal, a live line below the tiles' lines: the tiles read and the megabytes, then
    // the raster's percentage.
    std::optional<ProgressLine> live;
    if (!options.quiet && platform::IsTerminal(stdout))
        live.emplace(stdout);
    const int total = static_cast<int>(tiles.size());
    int done = 0;
    double megabytes = 0.0;
    double rasterStart = -1.0; // the bar's fraction when the reads ended
    int shownPercent = -1;
    int stopSignal = 0;
    OnlyBoxStepResult step;
    {
        // Ctrl-C, SIGTERM and SIGHUP (on Windows Ctrl+C and the console's closing) cancel the
        // reads for as long as it lives.
        const platform::ConsoleStopEvents stops([](int) {});
        step = RunOnlyBoxStep(
            dlg, tiles, std::move(plan.outcome), options.mosaicPath, options.resampling,
            [&](double fraction) {
                // Past the reads: the raster's own share of the bar.
                if (live && done == total) {
                    if (rasterStart < 0)
                        rasterStart = fraction;
                    const int percent = rasterStart >= 1.0
                                            ? 100
                                            : static_cast<int>((fraction - rasterStart) /
                                                               (1.0 - rasterStart) * 100);
                    if (percent != shownPercent) {
                        shownPercent = percent;
                        std::printf("\r\033[K%s %d%%", kBuildingMosaicText, percent);
                        std::fflush(stdout);
                    }
                }
                return stops.First() == 0;
            },
            [&](const TileResult& result, const mosaic::RemoteTileOutcome& read) {
                ++done;
                // A failure is a diagnostic, kept with -q; the other lines are news.
                const bool failed = !EndedWell(result);
                if (options.quiet && !failed)
                    return;
                const std::string line = TileLine(result) + OnlyBoxTileNote(read);
                if (live)
                    live->Clear();
                std::FILE* out = failed ? stderr : stdout;
                std::fprintf(out, "%s\n", line.c_str());
                std::fflush(out);
                if (live && done < total)
                    live->UpdateReading(done, total, megabytes, true);
            },
            [&](std::int64_t bytes) {
                megabytes = static_cast<double>(bytes) / 1e6;
                if (live && done < total)
                    live->UpdateReading(done, total, megabytes, done == 0 && megabytes == 0.0);
            },
            options.raster);
        stopSignal = stops.First();
    }
    FetchOutcome& outcome = step.outcome;
    const mosaic::MosaicResult& mosaicResult = step.raster;
    if (live) {
        live->Clear();
        if (shownPercent >= 0)
            std::printf("\r\033[K");
    }
    outcome.cancelled = stopSignal != 0;
    PrintCacheWarning(outcome);
    if (!mosaicResult.Ok() || !options.quiet)
        std::fprintf(mosaicResult.Ok() ? stdout : stderr, "%s\n",
                     MosaicEndText(mosaicResult, options.mosaicPath.string()).c_str());
    if (!options.quiet)
        std::printf("%s\n", SummaryLine(outcome).c_str());
    std::fflush(stdout);
    std::fflush(stderr);

    context.raster = RasterReportOf(options.mosaicPath, &mosaicResult, std::string());
    return FinalStatus(outcome, stopSignal, !mosaicResult.Ok(), options, std::move(context),
                       redirect);
}

} // namespace cli
