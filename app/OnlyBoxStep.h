#pragma once
// The raster of the box without keeping tiles, as both front ends run it: the plan's tiles, the
// fetch's own transfers bringing the bytes GDAL decodes, and each tile's outcome in the words of
// a fetch's.

#include "app/KestruneDlg.h"
#include "download/TileOutcome.h"
#include "mosaic/OnlyBox.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

struct OnlyBoxStepResult {
    download::FetchOutcome outcome; // the plan's, with every tile as it was read
    mosaic::MosaicResult raster;
};

// The step the fetch runs for the raster of the box without tiles, whichever front end asked:
// `tiles` of the plan `plan` (a plan only's outcome) read where they lie into `file` with
// `resampling`, the hidden folder in the output directory. The bytes come by the transfers of a
// fetch with the dialog's settings (proxy, cookies, the fetch's certificate authority, stall
// limit, retries, User-Agent); a whole tile the tile cache holds comes from there (confirmed
// first by the server when old), and one downloaded whole is kept there. `tileEnded` is told
// each tile's result as the fetch's would be and how it was read; `progress` and `received` as for
// mosaic::BuildOnlyBoxMosaic; `settings` say what else the raster becomes. All on the calling
// thread.
OnlyBoxStepResult RunOnlyBoxStep(
    const CKestruneDlg& dlg, const std::vector<planning::PlannedTile>& tiles,
    download::FetchOutcome plan, const std::filesystem::path& file, mosaic::Resampling resampling,
    const mosaic::MosaicProgress& progress,
    const std::function<void(const download::TileResult&, const mosaic::RemoteTileOutcome&)>&
        tileEnded,
    const std::function<void(std::int64_t)>& received = {},
    const mosaic::RasterSettings& settings = {});

// A tile read for the box, as a fetch's tile result: read is "processed", a failure is a
// transfer that failed.
download::TileResult TileResultOf(const planning::PlannedTile& tile,
                                  const mosaic::RemoteTileOutcome& read);

// The tile's line for a person, saying so when the whole tile was downloaded and why, or when
// it was read anew because the server's file changed meanwhile.
std::string OnlyBoxTileNote(const mosaic::RemoteTileOutcome& read);
