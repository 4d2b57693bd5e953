/*
 * Turns the results of a fetch into plain text: a line for one tile, a verdict on how it ended, a
 * closing count by outcome and a cache warning. The functions share no state and work only from
 * the result passed in. Just the cache warning prints; the lines are handed back without a newline
 * for the caller to place.
 */
#include "cli/TileLines.h"

#include "platform/PrintableText.h"

#include <cstdio>

using namespace download;

namespace cli {

std::string TileLine(const TileResult& tile) {
    // A reason may quote a server, a file's header or GDAL: whatever it holds reaches the
    // terminal escaped (escaping twice changes nothing).
    const std::string reason = platform::PrintableText(tile.reason);
    std::string line = tile.plan.code + "  " + OutcomeTextOf(tile);
    switch (tile.outcome) {
    case TileOutcome::Processed: {
        // Megabytes are decimal, so 15,400,000 bytes read as 15.4 MB; snprintf cuts the text at
        // the buffer's end rather than overrun it.
        char figures[64];
        std::snprintf(figures, sizeof figures, " (%.1f MB, %.1f s)",
                      static_cast<double>(tile.bytes) / 1e6, tile.seconds);
        line += figures;
        break;
    }
    case TileOutcome::NotOnServer:
        if (!reason.empty())
            line += " (" + reason + ")";
        break;
    default:
        if (!reason.empty())
            line += ": " + reason;
        break;
    }
    return line;
}

bool EndedWell(const TileResult& tile) {
    return tile.outcome == TileOutcome::Present || tile.outcome == TileOutcome::Processed ||
           tile.outcome == TileOutcome::NotOnServer;
}

std::string SummaryLine(const FetchOutcome& outcome) {
    const int tiles = static_cast<int>(outcome.tiles.size());
    std::string line = std::to_string(tiles) + (tiles == 1 ? " tile" : " tiles");
    // The colon goes before the first outcome that occurred and commas before later ones; with no
    // tiles the line stays "0 tiles".
    const char* separator = ": ";
    for (TileOutcome kind :
         {TileOutcome::Present, TileOutcome::Processed, TileOutcome::NotOnServer,
          TileOutcome::TransferFailed, TileOutcome::ProcessingFailed, TileOutcome::Cancelled}) {
        if (const int count = outcome.Count(kind); count > 0) {
            line += separator + std::to_string(count) + " " + OutcomeText(kind);
            separator = ", ";
        }
    }
    return line;
}

void PrintCacheWarning(const FetchOutcome& outcome) {
    const std::string warning = CacheWarning(outcome);
    if (!warning.empty())
        std::fprintf(stderr, "kestrune-fetch: %s\n", platform::PrintableText(warning).c_str());
}

} // namespace cli
