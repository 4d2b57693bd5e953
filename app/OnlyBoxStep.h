#pragma once
// The raster of the box without keeping tiles, as both front ends run it: the plan's tiles, the
// fetch's own transfers bringing the bytes GDAL decodes, and each tile's outcome in the words of
// a fetch's.

#include "app/KestruneDlg.h"
#include "app/MosaicStep.h"
#include "download/TileOutcome.h"
#include "mosaic/OnlyBox.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

// The cells of the box read where its tiles lie, no tile kept, for the one raster step:
// `tiles` of the plan read side by side, the hidden folder in the dialog's output directory.
// The bytes come by the transfers of a fetch with the dialog's settings (proxy, cookies, the
// fetch's certificate authority, stall limit, retries, User-Agent); a whole tile the tile cache
// holds comes from there (confirmed first by the server when old), and one downloaded whole is
// kept there. `outcome` (the plan's) gets every tile as it was read and why the cache was not
// used, and `tileEnded` is told each tile's result as a fetch's would be and how it was read;
// `received` as for mosaic::BuildOnlyBoxMosaic. All on the calling thread.
class BoxReads final : public RasterCells {
public:
    using TileEnded =
        std::function<void(const download::TileResult&, const mosaic::RemoteTileOutcome&)>;
    BoxReads(const CKestruneDlg& dlg, const std::vector<planning::PlannedTile>& tiles,
             download::FetchOutcome& outcome, TileEnded tileEnded,
             std::function<void(std::int64_t)> received = {});
    mosaic::MosaicResult Build(const mosaic::MosaicOptions& options,
                               const mosaic::MosaicProgress& progress) override;

private:
    const CKestruneDlg& m_dlg;
    const std::vector<planning::PlannedTile>& m_tiles;
    download::FetchOutcome& m_outcome;
    TileEnded m_tileEnded;
    std::function<void(std::int64_t)> m_received;
};

// A tile read for the box, as a fetch's tile result: read is "processed", a failure is a
// transfer that failed.
download::TileResult TileResultOf(const planning::PlannedTile& tile,
                                  const mosaic::RemoteTileOutcome& read);

// The tile's line for a person, saying so when the whole tile was downloaded and why, or when
// it was read anew because the server's file changed meanwhile.
std::string OnlyBoxTileNote(const mosaic::RemoteTileOutcome& read);
