#include "download/WorkerSlots.h"

#include "download/FetchEngine.h"
#include "platform/Dialog.h"
#include "platform/File.h"
#include "platform/MessageQueue.h"

#include <chrono>
#include <cstdio>

namespace download {

namespace {

// The longest the UI thread sleeps between looks while it waits for the last workers.
constexpr std::chrono::milliseconds MaxWait{100};

} // namespace

void WorkerSlots::Add(TileJob& job) {
    job.worker.processed.store(false, std::memory_order_release);
    job.worker.workerRunning.store(false, std::memory_order_release);
    job.worker.notifyWindow = host.NotifyWindow();
    events.OnTransferEnded(job);
    // A download that finds a slot free while earlier ones still wait joins the queue
    // behind them: workers start lowest index first, whichever download came in last.
    if (s.m_runningWorkers >= MaxWorkers || s.m_queuedWorkers > 0) {
        ++s.m_queuedWorkers;
        s.m_waitingJobs.emplace(job.plan.index, &job);
        while (s.m_runningWorkers < MaxWorkers && s.m_queuedWorkers > 0)
            StartFirstWaiting();
    } else {
        Start(job);
    }
}

void WorkerSlots::Fill(const std::function<void()>& beforeEach) {
    while (s.m_runningWorkers < MaxWorkers && s.m_queuedWorkers > 0) {
        if (beforeEach)
            beforeEach();
        StartFirstWaiting();
    }
}

void WorkerSlots::WaitForAll(const std::function<void()>& pump) {
    platform::SetCursor(platform::Cursor::Wait);
    while (s.m_runningWorkers > 0) {
        pump();
        if (s.m_runningWorkers < MaxWorkers && s.m_queuedWorkers > 0)
            StartFirstWaiting();
        // Sleep until a worker reports (or the window needs serving), not in a busy loop.
        if (s.m_runningWorkers > 0)
            platform::WaitMessage(MaxWait);
    }
    platform::SetCursor(platform::Cursor::Arrow);
}

void WorkerSlots::Start(TileJob& job) {
    job.worker.workerRunning.store(true, std::memory_order_release);
    if (host.StartWorker(job)) {
        ++s.m_runningWorkers;
        s.m_jobsWithWorker.push_back(&job);
        events.OnWorkerStarted(job);
        return;
    }
    // No thread, so no message will ever come for it: it failed, and is never picked again,
    // so the final wait still ends.
    job.worker.processed.store(true, std::memory_order_release);
    job.worker.workerRunning.store(false, std::memory_order_release);
    platform::RemoveFile(planning::DownloadOnDisk(job.plan));
    job.lock.Release();
    job.cacheClaim.Release();
    job.outcome = TileOutcome::ProcessingFailed;
    job.reason = "no worker thread could be started";
    ++s.m_processingFailed;
    events.OnWorkerEnded(job);
}

void WorkerSlots::StartFirstWaiting() {
    --s.m_queuedWorkers;
    if (s.m_waitingJobs.empty())
        return;
    TileJob* job = s.m_waitingJobs.begin()->second;
    s.m_waitingJobs.erase(s.m_waitingJobs.begin());
    Start(*job);
}

void CountWorkerDone(FetchState& state, FetchEvents& events) {
    auto& started = state.m_jobsWithWorker;
    const auto done = std::find_if(started.begin(), started.end(), [](const TileJob* job) {
        return job->worker.processed.load(std::memory_order_acquire);
    });
    if (done == started.end())
        return;
    TileJob& job = **done;
    started.erase(done);
    job.lock.Release();
    // Kept by the worker's thread when the tile was made (FetchRun::StageInCache), or not.
    job.cacheClaim.Release();
    --state.m_runningWorkers;
    if (job.worker.report.succeeded) {
        ++state.m_mapsProcessed;
        job.outcome = TileOutcome::Processed;
    } else {
        ++state.m_processingFailed;
        job.outcome = TileOutcome::ProcessingFailed;
        job.reason = job.worker.report.reason;
    }
    events.OnWorkerEnded(job);
}

} // namespace download
