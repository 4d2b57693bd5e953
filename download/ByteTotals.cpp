/*
 * Keeps shared sums current by applying only the difference between a transfer's present share and
 * the one it counted last.
 */
#include "download/ByteTotals.h"

#include "download/Transfer.h"

namespace download {

ByteTotals ShareOf(const TileTransfer& transfer) {
    if (transfer.finished && !transfer.downloaded)
        return {};
    const std::int64_t expected =
        transfer.downloaded ? transfer.bytesReceived : transfer.bytesExpected;
    return {transfer.bytesReceived, expected};
}

void CountTransferBytes(TileTransfer& transfer) {
    if (!transfer.totals)
        return;
    // A transfer counted as 3 of 10 that then fails has a share of 0 of 0, so 3 and 10 come off.
    const ByteTotals now = ShareOf(transfer);
    transfer.totals->received += now.received - transfer.counted.received;
    transfer.totals->expected += now.expected - transfer.counted.expected;
    transfer.counted = now;
}

} // namespace download
