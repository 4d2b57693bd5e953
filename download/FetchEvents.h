#pragma once
// What the download engine tells the front ends while a fetch runs. The dialog turns the events
// into its bars and status lines, the command line into its lines and the map into coloured
// cells; none of them reads another's screen. Every call comes on the UI thread, from inside
// RunFetchTransfers; the job's fields tell the rest (its outcome and reason once it ended).

#include "download/TileJob.h"
#include "download/TileOutcome.h"

#include <string>

namespace download {

class FetchEvents {
public:
    virtual ~FetchEvents() = default;
    // The first transfers have been started.
    virtual void OnTransfersBegun() {}
    virtual void OnTransferStarted(const TileJob& job) { (void)job; }
    // The job's byte counts moved; a few times a second at most per job.
    virtual void OnTransferProgress(const TileJob& job) { (void)job; }
    // Downloaded (job.transfer.downloaded, outcome still pending), not on the server, failed or
    // cancelled. The counters are up to date.
    virtual void OnTransferEnded(const TileJob& job) { (void)job; }
    // The job's transfer failed for a moment and is tried again in about `seconds` (rounded
    // up); `reason` is short: "HTTP 503", "the connection was reset". Until then the job holds
    // no transfer slot. OnTransferEnded comes only for the attempt that ends the transfer.
    virtual void OnTransferRetrying(const TileJob& job, int seconds, const std::string& reason) {
        (void)job, (void)seconds, (void)reason;
    }
    // No transfer is left; `cancelled` when the user stopped them. Workers may still run.
    virtual void OnTransfersEnded(bool cancelled) { (void)cancelled; }
    virtual void OnWorkerStarted(const TileJob& job) { (void)job; }
    // Processed or processing failed, with the worker's report.
    virtual void OnWorkerEnded(const TileJob& job) { (void)job; }
    virtual void OnFetchEnded(const FetchOutcome& outcome) { (void)outcome; }
};

} // namespace download
