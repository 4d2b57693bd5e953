// A range piece and a tile's own transfer that ended with the same facts are judged alike: the
// facts come from one step for both, so a failure can never read differently in a piece.

#include "download/FinishedTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace download;

namespace {

// How one transfer ended: report goes to FactsOf as it stands, while the last three fields reach
// it through the TileTransfer that Fill prepares.
struct Case {
    const char* name;
    HandleReport report;
    int writeError;
    bool overLimit;
    const char* errorText;
};

// Sets only these four fields; a case that needs another, such as effectiveUrl, sets it on the
// returned report.
HandleReport Report(CURLcode result, long status = 0, long connectStatus = 0, long osError = 0) {
    HandleReport report;
    report.result = result;
    report.status = status;
    report.connectStatus = connectStatus;
    report.osError = osError;
    return report;
}

void Fill(TileTransfer& transfer, const Case& c) {
    transfer.writeError = c.writeError;
    transfer.overLimit = c.overLimit;
    // Copies at most one byte less than the array holds, so a long text is cut and the last byte
    // stays as TileTransfer left it.
    std::strncpy(transfer.errorText, c.errorText, sizeof transfer.errorText - 1);
}

TEST(FinishedTransfer, APieceAndAWholeTransferWithTheSameFactsAreJudgedAlike) {
    // Built ahead of the table because its effective URL is http while the tile's own is https.
    HandleReport redirected = Report(CURLE_UNSUPPORTED_PROTOCOL, 302);
    redirected.effectiveUrl = "http://mirror.test/N38W105.SRTMGL1.hgt.zip";
    const Case cases[] = {
        {"complete", Report(CURLE_OK, 206), 0, false, ""},
        {"server error", Report(CURLE_OK, 503), 0, false, ""},
        {"forbidden", Report(CURLE_OK, 403), 0, false, ""},
        {"reset", Report(CURLE_RECV_ERROR, 0, 0, 104), 0, false, "Connection reset by peer"},
        {"stalled", Report(CURLE_OPERATION_TIMEDOUT), 0, false, "Operation too slow"},
        {"disk full", Report(CURLE_WRITE_ERROR, 206), 28, false, ""},
        {"over the limit", Report(CURLE_WRITE_ERROR, 206), 0, true, ""},
        {"proxy refused", Report(CURLE_COULDNT_CONNECT, 0, 403), 0, false, ""},
        {"redirect to http", redirected, 0, false, "Protocol \"http\" not supported"},
    };
    planning::PlannedTile tile;
    tile.dataType = Srtm1;
    tile.url = "https://127.0.0.1:9/N38W105.SRTMGL1.hgt.zip";
    TransferSettings settings;
    settings.proxy = ProxyChoice::Use("127.0.0.1", "3128");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileTransfer whole;
        Fill(whole, c);
        TileTransfer piece;
        Fill(piece, c);
        // Both ends are inclusive: bytes 4194304 to 8388607, the middle 4 MiB of a 12 MiB file.
        // The final false means the piece was not refused.
        piece.piece = {4 << 20, (8 << 20) - 1, 12 << 20, "\"v1\"", false};
        // Each case is judged with a clean close and with a failed one, on the same two transfers.
        for (int closeError : {0, 5}) {
            const TransferVerdict a =
                JudgeTransfer(FactsOf(c.report, whole, tile, settings, closeError));
            const TransferVerdict b =
                JudgeTransfer(FactsOf(c.report, piece, tile, settings, closeError));
            // Only agreement is checked, so a change that alters both verdicts alike still passes
            // here.
            EXPECT_EQ(a.outcome, b.outcome);
            EXPECT_EQ(a.reason, b.reason);
            EXPECT_EQ(a.transient, b.transient);
        }
    }
}

} // namespace
