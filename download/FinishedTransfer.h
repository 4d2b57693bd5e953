#pragma once
// The one step every finished transfer goes through, a tile's own or a range piece of it: what
// libcurl says about its handle, the handle taken off the multi handle and freed, the file
// closed, and the facts the verdict is judged from. A piece and a whole transfer with the same
// facts are judged alike.

#include "download/Transfer.h"
#include "download/TransferVerdict.h"
#include "planning/TilePlan.h"

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>

namespace download {

// What libcurl knows about a finished handle.
struct HandleReport {
    CURLcode result = CURLE_OK;
    long status = 0;
    long connectStatus = 0;
    long osError = 0;
    std::string effectiveUrl; // only read for a refused protocol (a redirect to http://)
    std::string contentType;
    std::optional<std::chrono::seconds> retryAfter;
};

HandleReport ReadHandleReport(CURL* handle, CURLcode result);

// Takes the transfer's handle off `multi` and frees it; nothing when it has none.
void DetachTransfer(CURLM* multi, TileTransfer& transfer);

// Closes a download and says why that failed (0 when it did not): buffered writes that never
// reached the disk show here.
int CloseFile(TileTransfer& transfer);

// The facts of a finished transfer of `tile`, whole or piece alike, with the errno of closing
// its file.
TransferFacts FactsOf(const HandleReport& report, const TransferAttempt& transfer,
                      const planning::PlannedTile& tile, const TransferSettings& settings,
                      int closeError);

} // namespace download
