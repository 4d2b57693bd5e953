#pragma once
// kestrune-fetch --only-box: the raster of the box made from the cells the box needs, read
// where the tiles lie; no tile is kept.

#include "cli/FetchRun.h"

namespace cli {

// Runs `request` (its raster wanted with onlyBox: the tiles on disk are read like the others),
// the reads printed as they end, and returns the exit status, as RunFetch does.
int RunOnlyBox(CKestruneDlg& dlg, const FetchRequest& request, const FetchRunOptions& options);

} // namespace cli
