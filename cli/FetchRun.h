#pragma once
// The fetch of kestrune-fetch: the dialog's OnFetch with its status lines printed, Ctrl-C as
// the Cancel button, and the exit status worked out from what is on disk afterwards.

#include "app/KestruneDlg.h"
#include "platform/headless/HeadlessBackend.h"

namespace cli {

// Exit statuses beside 0 (every planned tile on disk) and 2 (usage error, rejected box).
inline constexpr int ExitSomeTileMissing = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitInterrupted = 130;

// Runs the fetch of a dialog whose box, type and settings are filled in. `quiet` prints only
// the final texts (message boxes still reach standard error).
int RunFetch(CKestruneDlg& dlg, platform::HeadlessBackend& backend, bool quiet);

} // namespace cli
