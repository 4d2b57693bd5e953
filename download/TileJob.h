#pragma once
// One tile of a fetch that is not on disk yet, split by who writes what: planning's plan (fixed
// once planned), the engine's transfer and result, the worker's job. The transfer and the
// worker hold the job by address, so the job array never moves a job.

#include "cache/TileCache.h"
#include "download/TileLock.h"
#include "download/TileOutcome.h"
#include "download/Transfer.h"
#include "postprocess/Worker.h"

#include <chrono>
#include <optional>
#include <type_traits>
#include <utility>

namespace download {

struct TileJob {
    explicit TileJob(planning::PlannedTile tile) : plan(std::move(tile)), worker(plan) {
        transfer.bytesExpected = plan.estimate;
    }
    TileJob(const TileJob&) = delete;
    TileJob& operator=(const TileJob&) = delete;

    const planning::PlannedTile plan;
    TileTransfer transfer;
    WorkerJob worker;
    // Held by the engine from the tile's first transfer until its worker has reported, or the
    // transfer ended without a download.
    TileLock lock;
    // The shared tile cache's entry of the tile, held from its look-up until the tile is in
    // the project from it, or fetched and prepared (and then kept in the cache), or failed.
    cache::CacheClaim cacheClaim;
    bool cacheLookedUp = false; // asked once; a busy entry is asked again
    // Why the cache could not give or keep the tile (the first reason); empty when it could.
    std::string cacheProblem;
    TileSource source = TileSource::Network;

    // Written by the engine on the UI thread as the tile goes along.
    TileOutcome outcome = TileOutcome::Pending;
    std::string reason;
    long httpStatus = 0;
    int attempts = 0;
    double transferSeconds = 0.0; // of the last attempt
    // When the first attempt started: a tile's time is all its attempts and the waits between.
    std::optional<std::chrono::steady_clock::time_point> firstTried;

    // Downloaded and waiting for a worker.
    bool WaitsForWorker() const { return transfer.downloaded && worker.Idle(); }
};
static_assert(!std::is_copy_constructible_v<TileJob> && !std::is_move_constructible_v<TileJob>,
              "libcurl and the workers hold a job by address");

} // namespace download
