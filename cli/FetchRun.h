#pragma once
// The fetch of kestrune-fetch: the dialog's OnFetch with its events printed, Ctrl-C, SIGTERM
// and SIGHUP as the Cancel button, and the exit status taken from the fetch's outcome.

#include "app/KestruneDlg.h"
#include "cli/ProgressLine.h"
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

// How a run is shown and reported; what it fetches and makes is its FetchRequest.
struct FetchRunOptions {
    bool quiet = false;                 // only the final texts and the tiles that did not end well
    bool verbose = false;               // -v: the retry waits logged on standard error too
    std::optional<ReportTarget> report; // --report FILE or -, checked; none without it
    std::vector<DataType> types;        // the run's products, for the report
    std::string outputDirectory;        // absolute, for the report
};

// Runs `request` on the dialog with `observer` told its events; Ctrl-C, SIGTERM and SIGHUP (on
// Windows Ctrl+C and the console's closing) cancel it as the Cancel button does. `signal` is
// the first of them that came, 0 when none did.
FetchResult FetchUntilSignal(CKestruneDlg& dlg, FetchRequest request, FetchObserver& observer,
                             int& signal);

// The live line below the run's lines: on a terminal, unless -q.
std::optional<ProgressLine> LiveLineOf(const FetchRunOptions& options);

// Runs `request` on the dialog, its events printed, and returns the exit status it calls for.
int RunFetch(CKestruneDlg& dlg, const FetchRequest& request, const FetchRunOptions& options);

// What became of the raster of the box, said as both runs say it: on standard error when it
// was not made, else on standard output unless `quiet`. Its record goes into the report.
void PrintRasterEnd(const MosaicStepResult& raster, bool quiet);
BoxRasterReport RasterReportOf(const RasterWanted& wanted, const MosaicStepResult& raster);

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
