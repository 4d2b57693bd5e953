#include "download/TileOutcome.h"

#include <algorithm>

const char* OutcomeText(TileOutcome outcome) {
    switch (outcome) {
    case TileOutcome::Pending:
        return "pending";
    case TileOutcome::Present:
        return "present";
    case TileOutcome::Processed:
        return "processed";
    case TileOutcome::NotOnServer:
        return "not on the server";
    case TileOutcome::TransferFailed:
        return "transfer failed";
    case TileOutcome::ProcessingFailed:
        return "processing failed";
    case TileOutcome::Cancelled:
        return "cancelled";
    }
    return "";
}

const char* OutcomeKey(TileOutcome outcome) {
    switch (outcome) {
    case TileOutcome::Pending:
        return "pending";
    case TileOutcome::Present:
        return "present";
    case TileOutcome::Processed:
        return "processed";
    case TileOutcome::NotOnServer:
        return "not-on-server";
    case TileOutcome::TransferFailed:
        return "transfer-failed";
    case TileOutcome::ProcessingFailed:
        return "processing-failed";
    case TileOutcome::Cancelled:
        return "cancelled";
    }
    return "";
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
