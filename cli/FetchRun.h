#pragma once
// The fetch of kestrune-fetch: the dialog's OnFetch with its events printed, Ctrl-C, SIGTERM
// and SIGHUP as the Cancel button, and the exit status taken from the fetch's outcome.

#include "app/KestruneDlg.h"
#include "cli/Report.h"
#include "mosaic/Mosaic.h"
#include "platform/StandardOutput.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// Exit statuses beside 0 (every tile present, processed or not on the server, and at least
// one tile on disk).
inline constexpr int ExitSomeTileMissing = 1; // a tile failed, or nothing was found
inline constexpr int ExitUsage = 2;           // usage error, rejected box, unusable set-up
inline constexpr int ExitInterrupted = 130;   // cancelled by Ctrl-C (128 + the signal)

struct FetchRunOptions {
    bool quiet = false;                 // only the final texts and the tiles that did not end well
    bool verbose = false;               // -v: the retry waits logged on standard error too
    std::optional<ReportTarget> report; // --report FILE or -, checked; none without it
    std::vector<DataType> types;        // the run's products, for the report
    std::string outputDirectory;        // absolute, for the report
    std::filesystem::path mosaicPath;   // --mosaic FILE (absolute, checked), empty for none
    mosaic::Resampling resampling = mosaic::Resampling::Bilinear; // --resampling
    mosaic::RasterSettings raster; // --t-srs, --tr, --tap, --like, --heights, --fill-voids
};

// Runs `request` on the dialog, its events printed, and returns the exit status it calls for.
int RunFetch(CKestruneDlg& dlg, FetchRequest request, const FetchRunOptions& options);

// The exit status a fetch's outcome calls for.
int ExitStatusOf(const download::FetchOutcome& outcome, int cancelSignal);

// The report's context of a run: its products, output directory and start time.
ReportContext ReportContextOf(const FetchRunOptions& options);

// The report's record of the raster of the box at `path`: `made` is the build's result, null
// when none was built (then `notMadeText` says why).
BoxRasterReport RasterReportOf(const std::filesystem::path& path, const mosaic::MosaicResult* made,
                               const std::string& notMadeText);

// The exit status of a run that ended with `outcome` (and a raster of the box that failed, when
// `mosaicFailed`), once the report is written when --report asked for one; a report that
// cannot be written makes a run that went well fail.
int FinalStatus(const download::FetchOutcome& outcome, int cancelSignal, bool mosaicFailed,
                const FetchRunOptions& options, ReportContext context,
                const platform::StdoutToStderr& redirect);

} // namespace cli
