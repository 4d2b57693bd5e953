/*
 * Keeps the record of a fetch: jobs are added to it and in the end it is turned into one result
 * per tile. Each job added points at the byte sums in the same object. The outcome joins tiles
 * that were already present with those that had a job, and may be taken while jobs are still
 * pending.
 */
#include "download/FetchState.h"

#include "postprocess/Worker.h"

#include <algorithm>
#include <chrono>

namespace download {

// The multi handle is only forgotten here, not cleaned up, and m_outputDirectory keeps its value.
// Clearing m_jobs leaves the pointers in m_waitingJobs and m_jobsWithWorker dangling, so those go
// in the same call.
void FetchState::Reset() {
    m_jobs.clear();
    m_multi = nullptr;
    m_mapsToFetch = m_mapsDownloaded = m_mapsExisting = 0;
    m_runningWorkers = m_mapsProcessed = m_queuedWorkers = 0;
    m_area = planning::Area{};
    m_areaShape.reset();
    m_dataType = Srtm1;
    m_source.clear();
    m_presentTiles.clear();
    m_transfersFailed = m_processingFailed = 0;
    m_waitingJobs.clear();
    m_jobsWithWorker.clear();
    m_bytes = ByteTotals{};
}

TileJob& FetchState::AddJob(const planning::PlannedTile& tile) {
    TileJob& job = m_jobs.emplace_back(tile);
    job.transfer.totals = &m_bytes;
    CountTransferBytes(job.transfer);
    return job;
}

TileResult ResultOf(const TileJob& job, bool cancelled) {
    TileResult result;
    result.plan = job.plan;
    result.outcome = job.outcome;
    result.reason = job.reason;
    result.httpStatus = job.httpStatus;
    result.attempts = job.attempts;
    result.source = job.source;
    result.cacheProblem = job.cacheProblem;
    // Counted from the last attempt's start: first tried at 0 s, started again at 40 s and done in
    // 5 s gives 45 s below.
    result.seconds = job.transferSeconds;
    // The earlier attempts and the waits between them are the tile's time too.
    if (job.firstTried)
        result.seconds +=
            std::chrono::duration<double>(job.transfer.started - *job.firstTried).count();
    // A tile from the cache reports its recorded size here, as EndDeliveries stores that in
    // bytesReceived.
    if (job.transfer.downloaded)
        result.bytes = job.transfer.bytesReceived;
    if (job.outcome == TileOutcome::Processed || job.outcome == TileOutcome::ProcessingFailed) {
        result.seconds += job.worker.report.seconds;
        result.resultPaths = job.worker.report.resultPaths;
    }
    if (result.outcome == TileOutcome::Pending && cancelled)
        result.outcome = TileOutcome::Cancelled;
    return result;
}

FetchOutcome FetchState::Outcome(bool cancelled) const {
    FetchOutcome outcome;
    outcome.area = m_area;
    outcome.areaShape = m_areaShape;
    outcome.dataType = m_dataType;
    outcome.source = m_source;
    outcome.cancelled = cancelled;
    outcome.tiles.reserve(m_presentTiles.size() + m_jobs.size());
    for (const planning::PlannedTile& tile : m_presentTiles) {
        TileResult result;
        result.plan = tile;
        result.outcome = TileOutcome::Present;
        result.source = TileSource::OutputDirectory;
        result.resultPaths = TileFiles(tile);
        outcome.tiles.push_back(std::move(result));
    }
    for (const TileJob& job : m_jobs)
        outcome.tiles.push_back(ResultOf(job, cancelled));
    // Present tiles were all appended before the jobs, so only the sort restores plan order.
    std::stable_sort(
        outcome.tiles.begin(), outcome.tiles.end(),
        [](const TileResult& a, const TileResult& b) { return a.plan.index < b.plan.index; });
    return outcome;
}

} // namespace download
