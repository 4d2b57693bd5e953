/*
 * Gives tile outcomes and sources their words and sums up a finished fetch from its list of tile
 * results. Both outcome wordings come from one table, so the text for people and the report key
 * stay side by side. The summaries walk the tiles in their stored order, which decides whose
 * reason is reported first.
 */
#include "download/TileOutcome.h"

#include <algorithm>

namespace download {

namespace {

struct OutcomeNames {
    TileOutcome outcome;
    const char* text;
    const char* key;
};
constexpr OutcomeNames kNames[] = {
    {TileOutcome::Pending, "pending", "pending"},
    {TileOutcome::Present, "present", "present"},
    {TileOutcome::Processed, "processed", "processed"},
    {TileOutcome::NotOnServer, "not on the server", "not-on-server"},
    {TileOutcome::TransferFailed, "transfer failed", "transfer-failed"},
    {TileOutcome::ProcessingFailed, "processing failed", "processing-failed"},
    {TileOutcome::Cancelled, "canceled", "cancelled"},
};

const OutcomeNames& NamesOf(TileOutcome outcome) {
    for (const OutcomeNames& names : kNames)
        if (names.outcome == outcome)
            return names;
    // An outcome with no row reads as pending, so Pending must stay the first row and a new
    // enumerator needs a row of its own.
    return kNames[0];
}

} // namespace

const char* SourceKey(TileSource source) {
    switch (source) {
    case TileSource::Network:
        return "network";
    case TileSource::Cache:
        return "cache";
    case TileSource::OutputDirectory:
        return "output-directory";
    }
    return "network";
}

const char* OutcomeText(TileOutcome outcome) {
    return NamesOf(outcome).text;
}

const char* OutcomeKey(TileOutcome outcome) {
    return NamesOf(outcome).key;
}

std::string OutcomeTextOf(const TileResult& tile) {
    std::string text = OutcomeText(tile.outcome);
    if (tile.source == TileSource::Cache)
        text += " from the cache";
    return text;
}

bool EndedWell(TileOutcome outcome) {
    return outcome == TileOutcome::Present || outcome == TileOutcome::Processed ||
           outcome == TileOutcome::NotOnServer;
}

int FetchOutcome::Count(TileOutcome outcome) const {
    return static_cast<int>(
        std::count_if(tiles.begin(), tiles.end(),
                      [outcome](const TileResult& t) { return t.outcome == outcome; }));
}

std::string FetchOutcome::FirstFailure() const {
    for (const TileResult& tile : tiles)
        if (tile.outcome == TileOutcome::TransferFailed ||
            tile.outcome == TileOutcome::ProcessingFailed)
            return tile.reason;
    return {};
}

std::string CacheWarning(const FetchOutcome& outcome) {
    // A problem of the whole cache hides those of single tiles, so a fetch gives one warning at
    // most.
    if (!outcome.cacheProblem.empty())
        return "the tile cache is not used: " + outcome.cacheProblem;
    const TileResult* first = nullptr;
    int tiles = 0;
    for (const TileResult& tile : outcome.tiles)
        if (!tile.cacheProblem.empty() && tiles++ == 0)
            first = &tile;
    if (!first)
        return {};
    // One tile is named by its code, while three read "3 tiles" followed by the first one's
    // reason.
    const std::string which = tiles == 1 ? first->plan.code : std::to_string(tiles) + " tiles";
    return "the tile cache could not be used for " + which + ": " + first->cacheProblem;
}

} // namespace download
