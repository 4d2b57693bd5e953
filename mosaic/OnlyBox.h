#pragma once
// The raster of the box without keeping tiles: each tile's cells that cover the box are read
// where the tile lies by GDAL from byte ranges a RangeSource brings (only the internal blocks of
// a tiled GeoTIFF on a server that answers byte ranges), into a hidden folder, and the raster is
// made from those pieces exactly as from whole tiles. Archives (SRTM, land cover from a mirror), a
// server that answers a range with the whole file and a GeoTIFF in strips are downloaded whole into
// the hidden folder instead; a coverage service is asked for the box's envelope alone. The
// hidden folder is removed before the call returns, and one that a killed run left is removed by
// the next.

#include "mosaic/Mosaic.h"
#include "mosaic/RangeSource.h"
#include "planning/TilePlan.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mosaic {

struct RemoteTileOutcome {
    enum class Result { Read, NotOnServer, Failed, Cancelled };
    int index = 0; // into the tiles given
    Result result = Result::Failed;
    std::string reason;     // for NotOnServer and Failed; why the whole tile was read for Read
    bool wholeTile = false; // the whole file was downloaded (see reason)
    std::int64_t bytes = 0; // received from the network for the tile
    double seconds = 0.0;
    int attempts = 0; // requests made for the tile
    // The server's file was replaced while it was read: the tile was read anew from its start.
    bool startedAgain = false;
};

struct OnlyBoxResult {
    std::vector<RemoteTileOutcome> tiles; // one per tile given, in their order
    MosaicResult mosaic;
};

// `options` as for BuildMosaic, but its tiles are ignored: `tiles` are read from their URLs
// through `source`, side by side, one connection each and five at most, into a hidden folder
// made in `workFolder` (the output directory). `tileEnded` is told each tile's outcome as it ends
// and `progress` covers the reads and the raster, both on the calling thread; `progress`
// returning false cancels within a second. `received`, when given, is told the bytes received so
// far for all the tiles a few times a second while they are read, also on the calling thread.
OnlyBoxResult BuildOnlyBoxMosaic(const MosaicOptions& options,
                                 const std::vector<planning::PlannedTile>& tiles,
                                 RangeSource& source, const std::filesystem::path& workFolder,
                                 const MosaicProgress& progress,
                                 const std::function<void(const RemoteTileOutcome&)>& tileEnded,
                                 const std::function<void(std::int64_t)>& received = {});

} // namespace mosaic
