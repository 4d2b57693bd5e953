#include "download/FetchRun.h"

#include "download/PartialDownload.h"
#include "download/TileCacheUse.h"

#include <cstdio>

namespace download {

namespace {

using namespace std::chrono_literals;

// How often a tile whose cache entry another fetch holds (downloading it, most often) is looked
// at again.
constexpr auto CachePoll = 250ms;

} // namespace

void FetchRun::NoteCache(const TileJob& job, const std::string& what) {
    if (host.Settings().verbose)
        std::fprintf(stderr, "* %s: %s\n", job.plan.code.c_str(), what.c_str());
}

// Asks the cache before the network, once the tile's lock is held. False when the job needs no
// transfer now: its tile came from the cache (a worker prepares it), or another fetch holds the
// cache's entry (looked at again after CachePoll; it is usually fetching that very tile).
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
        return !DeliverFromCache(job);
    case State::Stale: {
        const cache::Validator& validator = job.cacheClaim.Record().validator;
        job.transfer.ifNoneMatch = validator.etag;
        job.transfer.ifModifiedSince = validator.lastModified;
        return true;
    }
    case State::Failed:
        NoteCache(job, job.cacheClaim.Problem());
        return true;
    case State::Busy:
    case State::Missing:
        return true;
    }
    return true;
}

// Puts the cached tile where its download would land and hands it to a worker, as a download
// is. False when it could not be used: the tile then comes from the server (a damaged entry
// was moved aside, and the claim stays to keep what is fetched).
bool FetchRun::DeliverFromCache(TileJob& job) {
    RemovePartial(job.plan.fileName); // an earlier fetch's part of a tile the cache now gives
    if (auto problem = job.cacheClaim.Deliver(job.plan.fileName, CacheUseOf(job.plan))) {
        NoteCache(job, *problem);
        if (job.cacheClaim.GetState() != cache::CacheClaim::State::Missing)
            job.cacheClaim.Release();
        job.transfer.ifNoneMatch.clear();
        job.transfer.ifModifiedSince.clear();
        return false;
    }
    const std::int64_t size = job.cacheClaim.Record().size;
    job.cacheClaim.Release(); // nothing to keep: the cache has it
    job.source = TileSource::Cache;
    job.transfer.bytesExpected = job.transfer.bytesReceived = size;
    TransferSucceeded(job);
    return true;
}

// A downloaded tile goes into the cache's store now, before its worker removes the download;
// it becomes the cache's entry only once the worker has made a tile of it.
void FetchRun::StageInCache(TileJob& job) {
    if (!job.cacheClaim.Held() || job.source != TileSource::Network)
        return;
    const cache::Validator validator{job.transfer.etag, job.transfer.lastModified};
    if (auto problem = job.cacheClaim.Stage(job.plan.fileName, CacheUseOf(job.plan), validator)) {
        NoteCache(job, *problem);
        job.cacheClaim.Release();
    }
}

// The server confirmed the cached tile (304): no body came, and the cached one is used.
void FetchRun::TakeNotModified(TileJob& job) {
    RemovePartial(job.plan.fileName);
    job.transfer.ifNoneMatch.clear();
    job.transfer.ifModifiedSince.clear();
    if (auto problem = job.cacheClaim.Confirm())
        NoteCache(job, *problem);
    if (DeliverFromCache(job))
        return;
    // The cached tile cannot be used after all: the whole tile comes from the server.
    job.transfer.inTransfer = false;
    job.transfer.finished = false;
    Wait(job, Clock::duration::zero());
}

} // namespace download
