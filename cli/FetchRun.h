#pragma once
// The fetch of kestrune-fetch: the dialog's OnFetch with its events printed, Ctrl-C, SIGTERM
// and SIGHUP as the Cancel button, and the exit status taken from the fetch's outcome.

#include "app/KestruneDlg.h"
#include "mosaic/Mosaic.h"

#include <filesystem>
#include <string>

namespace cli {

// Exit statuses beside 0 (every tile present, processed or not on the server, and at least
// one tile on disk).
inline constexpr int ExitSomeTileMissing = 1; // a tile failed, or nothing was found
inline constexpr int ExitUsage = 2;           // usage error, rejected box, unusable set-up
inline constexpr int ExitInterrupted = 130;   // cancelled by Ctrl-C (128 + the signal)

struct FetchRunOptions {
    bool quiet = false;               // only the final texts and the tiles that did not end well
    std::string reportPath;           // --report FILE (absolute), empty for none
    std::filesystem::path mosaicPath; // --mosaic FILE (absolute, checked), empty for none
    mosaic::Resampling resampling = mosaic::Resampling::Bilinear; // --resampling
};

// Runs `request` on the dialog, its events printed, and returns the exit status it calls for.
int RunFetch(CKestruneDlg& dlg, FetchRequest request, const FetchRunOptions& options);

// The exit status a fetch's outcome calls for.
int ExitStatusOf(const download::FetchOutcome& outcome, int cancelSignal);

} // namespace cli
