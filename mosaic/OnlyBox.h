#pragma once
// The raster of the box without keeping tiles: each tile's cells that cover the box are read
// where the tile lies by GDAL from byte ranges of our own (only the internal blocks of a tiled
// GeoTIFF on a server that answers byte ranges), into a temporary folder, and the raster is
// made from those pieces exactly as from whole tiles. Archives (SRTM, land cover from a mirror), a
// server that answers a range with the whole file and a GeoTIFF in strips are downloaded whole into
// the temporary folder instead; a coverage service is asked for the box's envelope alone. The
// temporary folder is emptied before the call returns.

#include "mosaic/Mosaic.h"
#include "planning/TilePlan.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mosaic {

// How GDAL's transfers behave: the fetch's own settings.
struct RemoteSettings {
    // The proxy exactly as the fetch would choose it, host:port or a proxy URL; empty: none at
    // all, not even one named by the environment.
    std::string proxy;
    std::string caFile;     // an extra certificate authority; empty: the system's only
    std::string userAgent;  // sent with every request
    std::string cookieFile; // cookies sent (SRTM mirrors that want a login); empty: none
    int stallSeconds = 60;  // a transfer that receives nothing this long fails
    int retries = 4;        // tries after the first for a failure of the moment
    double retryDelaySeconds = 1.0;
    std::filesystem::path temporaryFolder; // made and removed by the call
    // A tile downloaded whole that grows past this many bytes fails with `sizeLimitReason`, so
    // that an endless body cannot fill the disk; 0: no limit.
    std::int64_t sizeLimit = 0;
    std::string sizeLimitReason;
};

struct RemoteTileOutcome {
    enum class Result { Read, NotOnServer, Failed, Cancelled };
    int index = 0; // into the tiles given
    Result result = Result::Failed;
    std::string reason;     // for NotOnServer and Failed; why the whole tile was read for Read
    bool wholeTile = false; // the whole file was downloaded (see reason)
    std::int64_t bytes = 0; // received from the network for the tile
    double seconds = 0.0;
    int attempts = 0; // requests made for the tile
};

struct OnlyBoxResult {
    std::vector<RemoteTileOutcome> tiles; // one per tile given, in their order
    MosaicResult mosaic;
};

// `options` as for BuildMosaic, but its tiles are ignored: `tiles` are read from their URLs,
// side by side, one connection each and five at most. `tileEnded` is told each tile's
// outcome as it ends and `progress` covers the reads and the raster, both on the calling thread;
// `progress` returning false cancels within a block's read. `received`, when given, is told
// the bytes received so far for all the tiles a few times a second while they are read, also on
// the calling thread (a download of a whole tile counts once it ends).
OnlyBoxResult BuildOnlyBoxMosaic(const MosaicOptions& options,
                                 const std::vector<planning::PlannedTile>& tiles,
                                 const RemoteSettings& settings, const MosaicProgress& progress,
                                 const std::function<void(const RemoteTileOutcome&)>& tileEnded,
                                 const std::function<void(std::int64_t)>& received = {});

} // namespace mosaic
