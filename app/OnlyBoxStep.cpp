/*
 * Lets the raster module read a box's tiles where they lie, and records each tile in the fetch's
 * outcome. BoxReads::Build makes one TransferRangeSource per build; a request passes through
 * RequestOf to the cache or the transfers, and its answer returns through AnswerOf. When a tile
 * ends, TileResultOf turns it into a fetch's result, which is added to the outcome and then shown
 * to the front end. BoxReads holds references to the dialog, the tiles and the outcome, so all
 * three must outlive it.
 */
#include "app/OnlyBoxStep.h"

#include "app/FetchSettings.h"
#include "app/MosaicStep.h"
#include "cache/TileCache.h"
#include "download/CachedRangeReads.h"
#include "download/RangeReads.h"
#include "planning/Products.h"

using namespace download;

namespace {

RangeRequest RequestOf(const mosaic::RemoteRequest& request) {
    RangeRequest asked;
    asked.url = request.url;
    asked.dataType = request.dataType;
    asked.coverageService = request.coverageService;
    asked.first = request.first;
    asked.last = request.last;
    asked.validator = request.validator;
    asked.fileSize = request.fileSize;
    return asked;
}

mosaic::RemoteAnswer AnswerOf(const RangeAnswer& answer) {
    using From = RangeAnswer::Result;
    using To = mosaic::RemoteAnswer::Result;
    mosaic::RemoteAnswer told;
    switch (answer.result) {
    case From::Received:
        told.result = To::Received;
        break;
    case From::NotOnServer:
        told.result = To::NotOnServer;
        break;
    case From::Failed:
        told.result = To::Failed;
        break;
    case From::VersionChanged:
        told.result = To::VersionChanged;
        break;
    case From::Cancelled:
        told.result = To::Cancelled;
        break;
    case From::NotModified: // asked only by the cache's reads, which answer it from the cache
        told.result = To::Failed;
        break;
    }
    // Copied whatever the result, so a failed or cancelled answer still carries its reason and its
    // counts.
    told.reason = answer.reason;
    told.whole = answer.whole;
    told.fileSize = answer.fileSize;
    told.validator = answer.validator;
    told.bytes = answer.bytes;
    told.requests = answer.requests;
    told.fromCache = answer.fromCache;
    return told;
}

// The raster module asks, the tile cache or the fetch's transfers answer.
class TransferRangeSource final : public mosaic::RangeSource {
public:
    explicit TransferRangeSource(const CKestruneDlg& dlg) : m_reads(TransferSettingsOf(dlg)) {
        if (dlg.m_noCache)
            return;
        // If no store opens, m_cached stays null and the reads go straight to the transfers: a
        // cache problem is reported but does not stop the build.
        if (auto store = cache::TileCache::Open(dlg.CacheSettingsOf(), m_cacheProblem))
            m_cached = std::make_unique<CachedRangeReads>(m_reads, std::move(store));
    }
    mosaic::RemoteAnswer ToFile(const mosaic::RemoteRequest& request,
                                const std::filesystem::path& file) override {
        return AnswerOf(m_cached ? m_cached->ToFile(RequestOf(request), file)
                                 : m_reads.ToFile(RequestOf(request), file));
    }
    // Goes to the transfers even when there is a cache; only reads into a file pass through it.
    mosaic::RemoteAnswer ToBuffer(const mosaic::RemoteRequest& request, void* buffer) override {
        return AnswerOf(m_reads.ToBuffer(RequestOf(request), buffer));
    }
    // Only now is the tile at `url` handed to the cache to keep; without a cache this does
    // nothing.
    void WholeTileRead(const std::string& url) override {
        if (m_cached)
            m_cached->Keep(url);
    }
    std::int64_t Received() const override { return m_reads.Received(); }
    void Cancel() override { m_reads.Cancel(); }

    // Why the cache was not used at all (empty when it was, or was not asked for), and why not
    // for one tile.
    const std::string& CacheProblem() const { return m_cacheProblem; }
    std::string CacheProblemOf(const std::string& url) const {
        return m_cached ? m_cached->ProblemOf(url) : std::string();
    }

private:
    // Declared before m_cached, which is constructed with it, so it is made first and destroyed
    // last. Keep this order.
    RangeReads m_reads;
    std::unique_ptr<CachedRangeReads> m_cached; // none with --no-cache or when unusable
    std::string m_cacheProblem;
};

} // namespace

// The outcome's tiles are cleared here, not in Build. If the same outcome is then the box of
// RunRasterStep, the options list no tiles and no tile folder; Build passes m_tiles and the
// dialog's output directory instead.
BoxReads::BoxReads(const CKestruneDlg& dlg, const std::vector<planning::PlannedTile>& tiles,
                   download::FetchOutcome& outcome, TileEnded tileEnded,
                   std::function<void(std::int64_t)> received)
    : m_dlg(dlg), m_tiles(tiles), m_outcome(outcome), m_tileEnded(std::move(tileEnded)),
      m_received(std::move(received)) {
    // The plan's tiles are the box's to read: its outcome holds them as they are read.
    m_outcome.tiles.clear();
}

// NothingToBuild is not overridden, so RunRasterStep always gets as far as this build.
mosaic::MosaicResult BoxReads::Build(const mosaic::MosaicOptions& options,
                                     const mosaic::MosaicProgress& progress) {
    TransferRangeSource source(m_dlg);
    // Set before the first read, so the outcome tells of an unusable cache even when the build
    // fails.
    m_outcome.cacheProblem = source.CacheProblem();
    return mosaic::BuildOnlyBoxMosaic(
               options, m_tiles, source, m_dlg.m_outputDirectory, progress,
               [&](const mosaic::RemoteTileOutcome& read) {
                   // The index is the tile's place in m_tiles. The results are appended as tiles
                   // end, so their number so far must not be used to find the tile.
                   const planning::PlannedTile& tile =
                       m_tiles[static_cast<std::size_t>(read.index)];
                   m_outcome.tiles.push_back(TileResultOf(tile, read));
                   // Filled in before m_tileEnded runs, so the front end sees the complete result.
                   // It gets a reference into the vector, which a later push_back may invalidate:
                   // copy what must last.
                   m_outcome.tiles.back().cacheProblem = source.CacheProblemOf(tile.url);
                   if (m_tileEnded)
                       m_tileEnded(m_outcome.tiles.back(), read);
               },
               m_received)
        .mosaic;
}

download::TileResult TileResultOf(const planning::PlannedTile& tile,
                                  const mosaic::RemoteTileOutcome& read) {
    using Result = mosaic::RemoteTileOutcome::Result;
    TileResult result;
    result.plan = tile;
    switch (read.result) {
    case Result::Read:
        result.outcome = TileOutcome::Processed;
        break;
    case Result::NotOnServer:
        result.outcome = TileOutcome::NotOnServer;
        break;
    case Result::Failed:
        result.outcome = TileOutcome::TransferFailed;
        break;
    case Result::Cancelled:
        result.outcome = TileOutcome::Cancelled;
        break;
    }
    // A tile that was read can still have a reason, namely why it was taken whole. OnlyBoxTileNote
    // tells that one; here it would look like a failure.
    result.reason = read.result == Result::Read ? "" : read.reason;
    result.bytes = read.bytes;
    result.seconds = read.seconds;
    result.attempts = read.attempts;
    result.source = read.fromCache ? TileSource::Cache : TileSource::Network;
    return result;
}

// Each note starts with "; " so that it can be appended to the tile's line: a tile downloaded
// whole for reason "x" gives "; whole tile: x". Both notes may apply, and an empty string means
// nothing to add.
std::string OnlyBoxTileNote(const mosaic::RemoteTileOutcome& read) {
    std::string note;
    if (read.startedAgain)
        note += "; started again: the file changed on the server while it was read";
    // A tile from the cache says so in its line already.
    if (read.result == mosaic::RemoteTileOutcome::Result::Read && read.wholeTile && !read.fromCache)
        note += "; whole tile: " + read.reason;
    return note;
}
