#include "app/OnlyBoxStep.h"

#include "app/FetchSettings.h"
#include "app/MosaicStep.h"
#include "download/RangeReads.h"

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

// The raster module asks, the fetch's transfers answer.
class TransferRangeSource final : public mosaic::RangeSource {
public:
    explicit TransferRangeSource(TransferSettings settings) : m_reads(std::move(settings)) {}
    mosaic::RemoteAnswer ToFile(const mosaic::RemoteRequest& request,
                                const std::filesystem::path& file) override {
        return AnswerOf(m_reads.ToFile(RequestOf(request), file));
    }
    mosaic::RemoteAnswer ToBuffer(const mosaic::RemoteRequest& request, void* buffer) override {
        return AnswerOf(m_reads.ToBuffer(RequestOf(request), buffer));
    }
    std::int64_t Received() const override { return m_reads.Received(); }
    void Cancel() override { m_reads.Cancel(); }

private:
    RangeReads m_reads;
};

} // namespace

std::unique_ptr<mosaic::RangeSource> RangeSourceOf(const CKestruneDlg& dlg) {
    return std::make_unique<TransferRangeSource>(TransferSettingsOf(dlg));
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
    return result;
}

std::string OnlyBoxTileNote(const mosaic::RemoteTileOutcome& read) {
    std::string note;
    if (read.startedAgain)
        note += "; started again: the file changed on the server while it was read";
    if (read.result == mosaic::RemoteTileOutcome::Result::Read && read.wholeTile)
        note += "; whole tile: " + read.reason;
    return note;
}
