// A range piece and a tile's own transfer that ended with the same facts are judged alike: the
// facts come from one step for both, so a failure can never read differently in a piece.

#include "download/FinishedTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Case {
    const char* name;
    HandleReport report;
    int writeError;
    bool overLimit;
    const char* errorText;
};

void Fill(TileTransfer& transfer, const Case& c) {
    transfer.writeError = c.writeError;
    transfer.overLimit = c.overLimit;
    std::strncpy(transfer.errorText, c.errorText, sizeof transfer.errorText - 1);
}

TEST(FinishedTransfer, APieceAndAWholeTransferWithTheSameFactsAreJudgedAlike) {
    HandleReport redirected;
    redirected.result = CURLE_UNSUPPORTED_PROTOCOL;
    redirected.status = 302;
    redirected.effectiveUrl = "http://mirror.test/N38W105.SRTMGL1.hgt.zip";
    const Case cases[] = {
        {"complete", {CURLE_OK, 206}, 0, false, ""},
        {"server error", {CURLE_OK, 503}, 0, false, ""},
        {"forbidden", {CURLE_OK, 403}, 0, false, ""},
        {"reset", {CURLE_RECV_ERROR, 0, 0, 104}, 0, false, "Connection reset by peer"},
        {"stalled", {CURLE_OPERATION_TIMEDOUT}, 0, false, "Operation too slow"},
        {"disk full", {CURLE_WRITE_ERROR, 206}, 28, false, ""},
        {"over the limit", {CURLE_WRITE_ERROR, 206}, 0, true, ""},
        {"proxy refused", {CURLE_COULDNT_CONNECT, 0, 403}, 0, false, ""},
        {"redirect to http", redirected, 0, false, "Protocol \"http\" not supported"},
    };
    planning::PlannedTile tile;
    tile.dataType = Srtm1;
    tile.url = "https://127.0.0.1:9/N38W105.SRTMGL1.hgt.zip";
    TransferSettings settings;
    settings.useProxy = true;
    settings.proxyIp = "127.0.0.1";
    settings.proxyPort = "3128";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileTransfer whole;
        Fill(whole, c);
        TileTransfer piece;
        Fill(piece, c);
        piece.piece = {4 << 20, (8 << 20) - 1, 12 << 20, "\"v1\"", false};
        for (int closeError : {0, 5}) {
            const TransferVerdict a =
                JudgeTransfer(FactsOf(c.report, whole, tile, settings, closeError));
            const TransferVerdict b =
                JudgeTransfer(FactsOf(c.report, piece, tile, settings, closeError));
            EXPECT_EQ(a.outcome, b.outcome);
            EXPECT_EQ(a.reason, b.reason);
            EXPECT_EQ(a.transient, b.transient);
        }
    }
}

} // namespace
