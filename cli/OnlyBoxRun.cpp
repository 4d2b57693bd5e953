#include "cli/OnlyBoxRun.h"

#include "app/MosaicStep.h"
#include "app/OnlyBoxStep.h"
#include "cli/TileLines.h"
#include "settings/SettingsStore.h"

#include <csignal>
#include <cstdio>

using namespace download;

namespace cli {

namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void TakeSignal(int signal) {
    if (g_signal == 0)
        g_signal = signal;
}

// Ctrl-C, SIGTERM and SIGHUP cancel the reads for as long as the object lives.
class CancelSignals {
public:
    CancelSignals() {
        struct sigaction action {};
        action.sa_handler = TakeSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < 3; ++i)
            sigaction(kSignals[i], &action, &m_previous[i]);
    }
    ~CancelSignals() {
        for (std::size_t i = 0; i < 3; ++i)
            sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    CancelSignals(const CancelSignals&) = delete;
    CancelSignals& operator=(const CancelSignals&) = delete;

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_previous[3]{};
};

} // namespace

int RunOnlyBox(CKestruneDlg& dlg, FetchRequest request, const FetchRunOptions& options) {
    const StdoutToStderr redirect(options.report && options.report->path.empty());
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
    {
        const CancelSignals signals;
        g_signal = 0;
        mosaic::MosaicOptions mosaicOptions = MosaicOptionsFor(outcome, options.mosaicPath);
        mosaicOptions.resampling = options.resampling;
        const mosaic::OnlyBoxResult result = mosaic::BuildOnlyBoxMosaic(
            mosaicOptions, tiles, RemoteSettingsOf(dlg), [](double) { return g_signal == 0; },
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
    }
    outcome.cancelled = g_signal != 0;
    std::printf("%s\n", MosaicEndText(mosaicResult, options.mosaicPath.string()).c_str());
    if (!options.quiet)
        std::printf("%s\n", SummaryLine(outcome).c_str());
    std::fflush(stdout);

    context.raster = RasterReportOf(options.mosaicPath, &mosaicResult, std::string());
    return FinalStatus(outcome, g_signal, !mosaicResult.Ok(), options, std::move(context),
                       redirect);
}

} // namespace cli
