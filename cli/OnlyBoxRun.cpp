#include "cli/OnlyBoxRun.h"

#include "app/MosaicStep.h"
#include "app/OnlyBoxStep.h"
#include "cli/TileLines.h"
#include "platform/Console.h"
#include "settings/SettingsStore.h"

#include <cstdio>

using namespace download;

namespace cli {

int RunOnlyBox(CKestruneDlg& dlg, FetchRequest request, const FetchRunOptions& options) {
    const platform::StdoutToStderr redirect(options.report && options.report->path.empty());
    ReportContext context = ReportContextOf(options);
    std::vector<planning::PlannedTile> tiles;
    request.planOnly = true;
    request.onTilePlanned = [&tiles](const planning::PlannedTile& tile, bool) {
        tiles.push_back(tile);
    };
    if (dlg.Fetch(request).refused)
        return ExitUsage;
    dlg.m_fetchCaFile =
        dlg.m_caFile.empty() ? dlg.ReadSetting(dlg.m_regKey, settings::kCaFileName) : dlg.m_caFile;

    FetchOutcome outcome = dlg.m_fetch.Outcome(false);
    outcome.tiles.clear();
    if (!options.quiet) {
        std::printf("%zu %s planned, only the box is read\n", tiles.size(),
                    tiles.size() == 1 ? "tile" : "tiles");
        std::fflush(stdout);
    }
    mosaic::MosaicResult mosaicResult;
    int stopSignal = 0;
    {
        // Ctrl-C, SIGTERM and SIGHUP (on Windows Ctrl+C and the console's closing) cancel the
        // reads for as long as it lives.
        const platform::ConsoleStopEvents stops([](int) {});
        mosaic::MosaicOptions mosaicOptions = MosaicOptionsFor(outcome, options.mosaicPath);
        mosaicOptions.resampling = options.resampling;
        const mosaic::OnlyBoxResult result = mosaic::BuildOnlyBoxMosaic(
            mosaicOptions, tiles,
            RemoteSettingsOf(dlg, tiles.empty() ? std::string() : tiles.front().url),
            [&stops](double) { return stops.First() == 0; },
            [&](const mosaic::RemoteTileOutcome& read) {
                const planning::PlannedTile& tile = tiles[static_cast<std::size_t>(read.index)];
                outcome.tiles.push_back(TileResultOf(tile, read));
                if (!options.quiet) {
                    std::printf("%s%s\n", TileLine(outcome.tiles.back()).c_str(),
                                OnlyBoxTileNote(read).c_str());
                    std::fflush(stdout);
                }
            });
        mosaicResult = result.mosaic;
        stopSignal = stops.First();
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
