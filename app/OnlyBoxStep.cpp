/*
 * Translates between a fetch's types and those of the box reader in mosaic, which reads tiles
 * without keeping them. RemoteSettingsOf carries the dialog's transfer settings over to the reads;
 * TileResultOf and OnlyBoxTileNote turn a tile's outcome back into a fetch result and a line for a
 * person.
 */
#include "app/OnlyBoxStep.h"

#include "app/FetchSettings.h"
#include "download/SizeLimit.h"
#include "download/TransferConventions.h"
#include "planning/Products.h"
#include "platform/TemporaryName.h"

using namespace download;

mosaic::RemoteSettings RemoteSettingsOf(const CKestruneDlg& dlg, const std::string& sourceUrl) {
    const TransferSettings transfer = TransferSettingsOf(dlg);
    mosaic::RemoteSettings settings;
    settings.proxy = EffectiveProxy(transfer, sourceUrl);
    settings.caFile = transfer.caFile;
    // As the transfers of a fetch do.
    if (planning::ProductOf(dlg.m_dataType).signsInWithCookies)
        settings.cookieFile = transfer.cookiePath;
    settings.userAgent = transfer.userAgent;
    settings.stallSeconds = static_cast<int>(transfer.stallTimeout.count());
    settings.retries = transfer.retries;
    // Milliseconds to seconds: a delay of 1500 becomes 1.5, the fraction kept by dividing by a
    // double.
    settings.retryDelaySeconds = static_cast<double>(transfer.retryDelay.count()) / 1000.0;
    settings.sizeLimit = TileSizeLimit(dlg.m_dataType);
    settings.sizeLimitReason = OverSizeLimitReason(dlg.m_dataType);
    // Hidden, and one per process, so that two runs in one directory never share it.
    settings.temporaryFolder =
        std::filesystem::absolute(".kestrune-box-" + std::to_string(platform::CurrentProcessId()));
    return settings;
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
    // A tile that was read can still carry a reason, why it was downloaded whole; that is no
    // failure, so it is left out here and told by OnlyBoxTileNote instead.
    result.reason = read.result == Result::Read ? "" : read.reason;
    result.bytes = read.bytes;
    result.seconds = read.seconds;
    result.attempts = read.attempts;
    return result;
}

// The leading semicolon lets the note follow other text on the tile's line; it is empty for a tile
// read in part or not read.
std::string OnlyBoxTileNote(const mosaic::RemoteTileOutcome& read) {
    if (read.result != mosaic::RemoteTileOutcome::Result::Read || !read.wholeTile)
        return {};
    return "; whole tile: " + read.reason;
}
