#include "download/FetchRun.h"

#include "download/PartialDownload.h"
#include "download/TileCacheUse.h"
#include "planning/TilePlan.h"
#include "platform/File.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

namespace download {

namespace {

using namespace std::chrono_literals;

// How often a tile whose cache entry another fetch holds (downloading it, most often) is looked
// at again.
constexpr auto CachePoll = 250ms;

// With -v, what the cache did with the tile.
void SayCache(bool verbose, const TileJob& job, const std::string& what) {
    if (verbose)
        std::fprintf(stderr, "* %s: %s\n", job.plan.code.c_str(), what.c_str());
}

// The cache could not give or keep the tile: the fetch goes on without it, and says so once.
void RecordCacheProblem(bool verbose, TileJob& job, const std::string& problem) {
    SayCache(verbose, job, problem);
    if (job.cacheProblem.empty())
        job.cacheProblem = problem;
}

} // namespace

void FetchRun::NoteCache(const TileJob& job, const std::string& what) {
    SayCache(host.Settings().verbose, job, what);
}

void FetchRun::CacheFailed(TileJob& job, const std::string& problem) {
    RecordCacheProblem(host.Settings().verbose, job, problem);
}

// Asks the cache before the network, once the tile's lock is held. False when the job needs no
// transfer now: its tile comes from the cache (checked and put in place, then a worker prepares
// it), or another fetch holds the cache's entry (looked at again after CachePoll; it is usually
// fetching that very tile).
bool FetchRun::TakeFromCache(TileJob& job) {
    cache::TileCache* store = host.Cache();
    if (!store || job.cacheLookedUp)
        return true;
    cache::CacheClaim claim = store->Claim(CacheKeyOf(job.plan));
    using State = cache::CacheClaim::State;
    if (claim.GetState() == State::Busy) {
        Wait(job, CachePoll);
        return false;
    }
    job.cacheLookedUp = true;
    job.cacheClaim = std::move(claim);
    switch (job.cacheClaim.GetState()) {
    case State::Fresh:
        DeliverFromCache(job);
        return false;
    case State::Stale: {
        NoteCache(job, "asking the server whether the cached tile has changed");
        const cache::Validator& validator = job.cacheClaim.Record().validator;
        job.transfer.ifNoneMatch = validator.etag;
        job.transfer.ifModifiedSince = validator.lastModified;
        return true;
    }
    case State::Failed:
        CacheFailed(job, job.cacheClaim.Problem());
        return true;
    case State::Busy:
    case State::Missing:
        return true;
    }
    return true;
}

// Queues the cached tile to be put where its download would land.
void FetchRun::DeliverFromCache(TileJob& job) {
    RemovePartial(planning::DownloadOnDisk(
        job.plan)); // an earlier fetch's part of a tile the cache now gives
    toDeliver.push_back(&job);
}

void FetchRun::StartDeliveries() {
    while (!toDeliver.empty() && static_cast<int>(delivering.size()) < MaxWorkers) {
        TileJob& job = *toDeliver.front();
        toDeliver.pop_front();
        auto deliver = [&job, multi = s.m_multi] {
            std::optional<std::string> problem =
                job.cacheClaim.Deliver(planning::DownloadOnDisk(job.plan), CacheUseOf(job.plan));
            curl_multi_wakeup(multi);
            return problem;
        };
        try {
            delivering.push_back({&job, std::async(std::launch::async, deliver)});
        } catch (const std::system_error&) {
            // No thread to spare: checked here, as the workers would wait for it anyway.
            std::promise<std::optional<std::string>> now;
            now.set_value(deliver());
            delivering.push_back({&job, now.get_future()});
        }
    }
}

// Takes the deliveries that are done: a tile in place goes to a worker as a download does; one that
// could not be used comes from the server (a damaged entry was moved aside, and the claim stays to
// keep what is fetched).
void FetchRun::EndDeliveries() {
    for (auto it = delivering.begin(); it != delivering.end();) {
        if (it->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        TileJob& job = *it->job;
        const std::optional<std::string> problem = it->done.get();
        it = delivering.erase(it);
        if (problem) {
            // A damaged tile was moved aside (the claim is Missing): fetched again, and kept.
            if (job.cacheClaim.GetState() != cache::CacheClaim::State::Missing) {
                CacheFailed(job, *problem);
                job.cacheClaim.Release();
            } else {
                NoteCache(job, *problem);
            }
            job.transfer.ifNoneMatch.clear();
            job.transfer.ifModifiedSince.clear();
            job.transfer.inTransfer = false;
            job.transfer.finished = false;
            Wait(job, Clock::duration::zero());
            continue;
        }
        const std::int64_t size = job.cacheClaim.Record().size;
        job.cacheClaim.Release(); // nothing to keep: the cache has it
        NoteCache(job, "from the cache");
        job.source = TileSource::Cache;
        job.transfer.bytesExpected = job.transfer.bytesReceived = size;
        TransferSucceeded(job);
    }
}

// What is being put in place is taken away again: the tile is cancelled like a transfer.
void FetchRun::CancelDeliveries() {
    for (TileJob* job : toDeliver)
        delivering.push_back({job, {}});
    toDeliver.clear();
    for (Delivery& delivery : delivering) {
        TileJob& job = *delivery.job;
        if (delivery.done.valid())
            (void)delivery.done.get();
        platform::RemoveFile(planning::DownloadOnDisk(job.plan));
        job.cacheClaim.Release();
        job.lock.Release();
        job.outcome = TileOutcome::Cancelled;
        events.OnTransferEnded(job);
    }
    delivering.clear();
}

// A downloaded tile goes into the cache's store on its worker's thread, before the worker uses
// the download: a kept tile's copy (where no reflink shares its blocks) and a read-once tile's
// digest cost the transfers nothing. It becomes the cache's entry, in one rename and then its
// record, only once the worker has made a tile of it; the entry stays held until the worker has
// reported. Until then the worker's thread alone touches the job's claim and cache problem.
void FetchRun::StageInCache(TileJob& job) {
    job.worker.beforeProcessing = nullptr;
    job.worker.afterProcessing = nullptr;
    if (!job.cacheClaim.Held() || job.source != TileSource::Network)
        return;
    const cache::Validator validator{job.transfer.etag, job.transfer.lastModified};
    const bool verbose = host.Settings().verbose;
    const auto failed = [&job, verbose](std::optional<std::string> problem) {
        if (!problem)
            return;
        RecordCacheProblem(verbose, job, *problem);
        job.cacheClaim.Release();
    };
    job.worker.beforeProcessing = [&job, validator, failed] {
        try {
            failed(job.cacheClaim.Stage(planning::DownloadOnDisk(job.plan), CacheUseOf(job.plan),
                                        validator));
        } catch (const std::exception& error) {
            failed(std::string("the cache could not keep the tile: ") + error.what());
        }
    };
    // Not kept, a tile costs the next project only a download.
    job.worker.afterProcessing = [&job, failed](bool succeeded) {
        try {
            if (succeeded)
                failed(job.cacheClaim.Publish());
        } catch (const std::exception& error) {
            failed(std::string("the cache could not keep the tile: ") + error.what());
        }
    };
}

// The server confirmed the cached tile (304): no body came, and the cached one is used.
void FetchRun::TakeNotModified(TileJob& job) {
    RemovePartial(planning::DownloadOnDisk(job.plan));
    job.transfer.ifNoneMatch.clear();
    job.transfer.ifModifiedSince.clear();
    NoteCache(job, "the server's tile is the cached one (304)");
    if (auto problem = job.cacheClaim.Confirm())
        CacheFailed(job, *problem);
    DeliverFromCache(job);
}

} // namespace download
