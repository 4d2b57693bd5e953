#include "app/OnlyBoxStep.h"

#include "app/FetchSettings.h"
#include "app/MosaicStep.h"
#include "cache/TileCache.h"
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
    }
    told.reason = answer.reason;
    told.whole = answer.whole;
    told.fileSize = answer.fileSize;
    told.validator = answer.validator;
    told.bytes = answer.bytes;
    told.requests = answer.requests;
    return told;
}

// The raster module asks, the tile cache or the fetch's transfers answer.
class TransferRangeSource final : public mosaic::RangeSource {
public:
    TransferRangeSource(TransferSettings settings, std::unique_ptr<cache::TileCache> cache)
        : m_reads(std::move(settings)), m_cache(std::move(cache)) {}
    mosaic::RemoteAnswer ToFile(const mosaic::RemoteRequest& request,
                                const std::filesystem::path& file) override {
        if (auto cached = FromCache(request, file))
            return *cached;
        return AnswerOf(m_reads.ToFile(RequestOf(request), file));
    }
    mosaic::RemoteAnswer ToBuffer(const mosaic::RemoteRequest& request, void* buffer) override {
        return AnswerOf(m_reads.ToBuffer(RequestOf(request), buffer));
    }
    std::int64_t Received() const override { return m_reads.Received(); }
    void Cancel() override { m_reads.Cancel(); }

private:
    // The whole tile (asked for whole, or its first bytes, which may come as the whole file)
    // from the cache, when it holds it fresh; nothing when it does not, or another fetch is on
    // it. Only read: a raster of the box keeps no tile, in a project or in the cache.
    std::optional<mosaic::RemoteAnswer> FromCache(const mosaic::RemoteRequest& request,
                                                  const std::filesystem::path& file) {
        if (!m_cache || request.coverageService || !request.validator.empty() || request.first > 0)
            return std::nullopt;
        const std::string product(planning::ProductOf(request.dataType).shortName);
        cache::CacheClaim claim = m_cache->Claim({product, request.url});
        if (claim.GetState() != cache::CacheClaim::State::Fresh)
            return std::nullopt;
        std::error_code ec;
        std::filesystem::remove(file, ec);
        if (claim.Deliver(file.string(), cache::Use::ReadOnce))
            return std::nullopt; // damaged (moved aside) or unreadable: the network's turn
        mosaic::RemoteAnswer answer;
        answer.result = mosaic::RemoteAnswer::Result::Received;
        answer.whole = true;
        answer.fromCache = true;
        answer.fileSize = claim.Record().size;
        return answer;
    }

    RangeReads m_reads;
    std::unique_ptr<cache::TileCache> m_cache; // none with --no-cache or when unusable
};

} // namespace

std::unique_ptr<mosaic::RangeSource> RangeSourceOf(const CKestruneDlg& dlg) {
    std::string problem;
    std::unique_ptr<cache::TileCache> cache =
        dlg.m_noCache ? nullptr : cache::TileCache::Open(dlg.CacheSettingsOf(), problem);
    return std::make_unique<TransferRangeSource>(TransferSettingsOf(dlg), std::move(cache));
}

OnlyBoxStepResult RunOnlyBoxStep(
    const CKestruneDlg& dlg, const std::vector<planning::PlannedTile>& tiles,
    download::FetchOutcome plan, const std::filesystem::path& file, mosaic::Resampling resampling,
    const mosaic::MosaicProgress& progress,
    const std::function<void(const download::TileResult&, const mosaic::RemoteTileOutcome&)>&
        tileEnded,
    const std::function<void(std::int64_t)>& received, const mosaic::RasterSettings& settings) {
    OnlyBoxStepResult step;
    step.outcome = std::move(plan);
    step.outcome.tiles.clear();
    mosaic::MosaicOptions options = MosaicOptionsFor(step.outcome, file);
    options.resampling = resampling;
    options.settings = settings;
    const std::unique_ptr<mosaic::RangeSource> source = RangeSourceOf(dlg);
    const std::filesystem::path& outputDirectory = dlg.m_outputDirectory;
    step.raster = mosaic::BuildOnlyBoxMosaic(
                      options, tiles, *source, outputDirectory, progress,
                      [&](const mosaic::RemoteTileOutcome& read) {
                          step.outcome.tiles.push_back(
                              TileResultOf(tiles[static_cast<std::size_t>(read.index)], read));
                          if (tileEnded)
                              tileEnded(step.outcome.tiles.back(), read);
                      },
                      received)
                      .mosaic;
    return step;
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
    result.reason = read.result == Result::Read ? "" : read.reason;
    result.bytes = read.bytes;
    result.seconds = read.seconds;
    result.attempts = read.attempts;
    result.source = read.fromCache ? TileSource::Cache : TileSource::Network;
    return result;
}

std::string OnlyBoxTileNote(const mosaic::RemoteTileOutcome& read) {
    std::string note;
    if (read.startedAgain)
        note += "; started again: the file changed on the server while it was read";
    // A tile from the cache says so in its line already.
    if (read.result == mosaic::RemoteTileOutcome::Result::Read && read.wholeTile && !read.fromCache)
        note += "; whole tile: " + read.reason;
    return note;
}
