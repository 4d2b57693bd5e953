#include "cli/OnlyBoxRun.h"

#include "cli/ProgressLine.h"
#include "cli/TileLines.h"
#include "platform/StandardOutput.h"

#include <cstdint>
#include <cstdio>
#include <optional>

using namespace download;

namespace cli {

namespace {

// The reads of the box as a person follows them: the plan's count, one line per tile as it is
// read, and on a terminal a live line below them, the tiles read and the megabytes, then the
// raster's percentage.
class OnlyBoxPrinter : public FetchObserver {
public:
    OnlyBoxPrinter(bool quiet, ProgressLine* live) : m_quiet(quiet), m_live(live) {}

    void OnBoxReadsBegun(std::size_t tiles) override {
        m_total = static_cast<int>(tiles);
        if (m_quiet)
            return;
        std::printf("%zu %s planned, only the box is read\n", tiles, tiles == 1 ? "tile" : "tiles");
        std::fflush(stdout);
    }
    void OnBoxTileRead(const TileResult& tile, const std::string& note) override {
        ++m_read;
        // A failure is a diagnostic, kept with -q; the other lines are news.
        const bool failed = !EndedWell(tile);
        if (m_quiet && !failed)
            return;
        if (m_live)
            m_live->Clear();
        std::FILE* out = failed ? stderr : stdout;
        std::fprintf(out, "%s\n", (TileLine(tile) + note).c_str());
        std::fflush(out);
        if (m_live && m_read < m_total)
            m_live->UpdateReading(m_read, m_total, m_megabytes, true);
    }
    void OnBoxBytesReceived(std::int64_t bytes) override {
        m_megabytes = static_cast<double>(bytes) / 1e6;
        if (m_live && m_read < m_total)
            m_live->UpdateReading(m_read, m_total, m_megabytes, m_read == 0 && bytes == 0);
    }
    void OnRasterProgress(double fraction) override {
        if (!m_live || m_read < m_total)
            return;
        // Past the reads: the raster's own share of the bar.
        if (m_rasterStart < 0)
            m_rasterStart = fraction;
        m_live->UpdateRaster(m_rasterStart >= 1.0 ? 100
                                                  : static_cast<int>((fraction - m_rasterStart) /
                                                                     (1.0 - m_rasterStart) * 100));
    }

private:
    bool m_quiet;
    ProgressLine* m_live;
    int m_total = 0;
    int m_read = 0;
    double m_megabytes = 0.0;
    double m_rasterStart = -1.0; // the bar's fraction when the reads ended
};

} // namespace

int RunOnlyBox(CKestruneDlg& dlg, const FetchRequest& request, const FetchRunOptions& options) {
    const platform::StdoutToStderr redirect(options.report && options.report->path.empty());
    ReportContext context = ReportContextOf(options);
    std::optional<ProgressLine> live = LiveLineOf(options);
    OnlyBoxPrinter printer(options.quiet, live ? &*live : nullptr);
    int signal = 0;
    FetchResult result = FetchUntilSignal(dlg, request, printer, signal);
    if (live)
        live->Clear();
    if (result.refused || !result.raster)
        return ExitUsage;
    // A signal that came as the raster was finished still cancels the run.
    result.outcome.cancelled = result.outcome.cancelled || signal != 0;
    PrintCacheWarning(result.outcome);
    PrintRasterEnd(*result.raster, options.quiet);
    if (!options.quiet)
        std::printf("%s\n", SummaryLine(result.outcome).c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    context.raster = RasterReportOf(*request.raster, *result.raster);
    return FinalStatus(result.outcome, signal, !result.raster->built, options, std::move(context),
                       redirect);
}

} // namespace cli
