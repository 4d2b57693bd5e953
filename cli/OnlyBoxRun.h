#pragma once
// kestrune-fetch --only-box: the raster of the box made from the cells the box needs, read
// where the tiles lie; no tile is kept.

#include "cli/FetchRun.h"

namespace cli {

// Plans `request` (the tiles on disk are read like the others) and makes options.mosaicPath.
// Returns the exit status, as RunFetch does.
int RunOnlyBox(CKestruneDlg& dlg, FetchRequest request, const FetchRunOptions& options);

} // namespace cli
