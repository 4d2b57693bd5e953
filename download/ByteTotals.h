#pragma once
// The megabyte counter's sums over every job of a fetch, kept up to date as each transfer's
// byte counts and state change, so that the 500 ms timer reads two numbers instead of summing
// tens of thousands of jobs.

#include <cstdint>

namespace download {

struct TileTransfer;

struct ByteTotals {
    std::int64_t received = 0;
    std::int64_t expected = 0;
};

// What one transfer adds to the sums as it stands: nothing once it failed or found no tile (its
// bytes are no tile's); what it received once downloaded, also when the server announced no
// size; otherwise what it received of what it expects (the plan's estimate until the server
// says).
ByteTotals ShareOf(const TileTransfer& transfer);

// Brings `transfer.totals` (when set) up to date with the transfer: takes back the share it
// counted last and adds the one it has now. O(1) and idempotent; call it after any change of
// bytesReceived, bytesExpected, finished or downloaded.
void CountTransferBytes(TileTransfer& transfer);

} // namespace download
