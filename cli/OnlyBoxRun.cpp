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
    FetchOutcome outcome = std::move(plan.outcome);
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
    double megabytes = 0.0;
    double rasterStart = -1.0; // the bar's fraction when the reads ended
    int shownPercent = -1;
    mosaic::MosaicResult mosaicResult;
    int stopSignal = 0;
    {
        // Ctrl-C, SIGTERM and SIGHUP (on Windows Ctrl+C and the console's closing) cancel the
        // reads for as long as it lives.
        const platform::ConsoleStopEvents stops([](int) {});
        mosaic::MosaicOptions mosaicOptions = MosaicOptionsFor(outcome, options.mosaicPath);
        const std::unique_ptr<mosaic::RangeSource> source = RangeSourceOf(dlg);
        mosaicOptions.resampling = options.resampling;
        const mosaic::OnlyBoxResult result = mosaic::BuildOnlyBoxMosaic(
            mosaicOptions, tiles, *source, std::filesystem::current_path(),
            [&](double fraction) {
                // Past the reads: the raster's own share of the bar.
                if (live && static_cast<int>(outcome.tiles.size()) == total) {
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
            [&](const mosaic::RemoteTileOutcome& read) {
                const planning::PlannedTile& tile = tiles[static_cast<std::size_t>(read.index)];
                outcome.tiles.push_back(TileResultOf(tile, read));
                if (options.quiet)
                    return;
                const std::string line = TileLine(outcome.tiles.back()) + OnlyBoxTileNote(read);
                if (live)
                    live->Clear();
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
                const int done = static_cast<int>(outcome.tiles.size());
                if (live && done < total)
                    live->UpdateReading(done, total, megabytes, true);
            },
            [&](std::int64_t bytes) {
                megabytes = static_cast<double>(bytes) / 1e6;
                if (live && static_cast<int>(outcome.tiles.size()) < total)
                    live->UpdateReading(static_cast<int>(outcome.tiles.size()), total, megabytes,
                                        outcome.tiles.empty() && megabytes == 0.0);
            });
        mosaicResult = result.mosaic;
        stopSignal = stops.First();
    }
    if (live) {
        live->Clear();
        if (shownPercent >= 0)
            std::printf("\r\033[K");
    }
    outcome.cancelled = stopSignal != 0;
    std::printf("%s\n", MosaicEndText(mosaicResult, options.mosaicPath.string()).c_str());
    if (!options.quiet)
        std::printf("%s\n", SummaryLine(outcome).c_str());
    std::fflush(stdout);

    context.raster = RasterReportOf(options.mosaicPath, &mosaicResult, std::string());
    return FinalStatus(outcome, stopSignal, !mosaicResult.Ok(), options, std::move(context),
                       redirect);
}

} // namespace cli
