#include "download/FetchRun.h"

#include "download/PartialDownload.h"
#include "planning/TileOnDisk.h"
#include "planning/TilePlan.h"
#include "platform/Dialog.h"
#include "platform/ErrorText.h"
#include "platform/File.h"
#include "platform/MessageQueue.h"
#include "platform/Utf8Path.h"
#include "postprocess/TemporaryPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace download {

namespace {

using namespace std::chrono_literals;

// The longest the UI thread stays away from its window while transfers or workers run.
constexpr auto MaxWait = 100ms;
// How often the running transfers' byte counts are told.
constexpr auto ProgressInterval = 250ms;
// How often a tile that another fetch into the same directory is on is looked at again.
constexpr auto LockPoll = 250ms;
// How deep below the output directory a crash's temporaries are looked for (the tile folders
// and the folders in them).
constexpr int RecoveryDepth = 3;

// A worker's message wakes the transfer loop's wait at once instead of after MaxWait.
class WakeOnPost {
public:
    explicit WakeOnPost(CURLM* multi)
        : m_token(platform::AddWakeListener([multi] { curl_multi_wakeup(multi); })) {}
    ~WakeOnPost() { platform::RemoveWakeListener(m_token); }
    WakeOnPost(const WakeOnPost&) = delete;
    WakeOnPost& operator=(const WakeOnPost&) = delete;

private:
    int m_token;
};

// Copernicus tiles are GeoTIFFs kept as they come, whose blocks the worker would otherwise
// read back from the file.
bool ChecksAsItArrives(const planning::PlannedTile& tile) {
    return (tile.dataType == Cop30 || tile.dataType == Cop90) &&
           postprocess::CanCheckGeoTiffAsItArrives();
}

double SecondsSince(FetchRun::Clock::time_point start) {
    return std::chrono::duration<double>(FetchRun::Clock::now() - start).count();
}

} // namespace

// What a crashed fetch left: temporaries of processes that are gone (only when no other fetch
// works here: a process id says nothing across PID namespaces or hosts), and the downloads
// (whole or partial) of tiles that are present by now. Another live fetch's files stay: they
// are its own, and a tile it works on is locked.
void FetchRun::Recover() {
    const std::string here = s.m_outputDirectory.empty()
                                 ? std::string(".")
                                 : platform::Utf8FromPath(s.m_outputDirectory);
    presence = std::make_unique<FetchPresence>(here);
    if (presence->Alone())
        postprocess_detail::RemoveAbandonedTemporaries(platform::PathFromUtf8(here), RecoveryDepth);
    for (const planning::PlannedTile& tile : s.m_presentTiles) {
        const std::string download = planning::DownloadOnDisk(tile);
        TileLock lock;
        if (lock.TryTake(download) != TileLock::Result::Taken)
            continue;
        platform::RemoveFile(download);
        RemovePartial(download);
    }
}

FetchOutcome FetchRun::Run() {
    Recover();
    host.StartTimer();
    StartTransfers();
    events.OnTransfersBegun();
    {
        WakeOnPost wake(s.m_multi);
        RunTransferLoop();
    }
    CloseDrainedTransfers(true); // downloads whose bodies had all come count, even on Cancel
    if (canceled) {
        CancelTransfers();
        host.StopTimer();
    }
    events.OnTransfersEnded(canceled);
    // A quit request while the last workers run is dropped: they still report.
    workers.WaitForAll([this] { PumpFetchMessages(s, events); });
    host.StopTimer();
    FetchOutcome outcome = s.Outcome(canceled);
    outcome.cacheProblem = host.CacheProblem();
    events.OnFetchEnded(outcome);
    return outcome;
}

// A retry that is due goes first, then the next job of the plan; null when neither is there.
TileJob* FetchRun::NextJobToStart() {
    if (!waiting.empty() && waiting.front().due <= Clock::now()) {
        TileJob* job = waiting.front().job;
        waiting.erase(waiting.begin());
        return job;
    }
    if (nextJob < s.m_jobs.size())
        return &s.m_jobs[nextJob++];
    return nullptr;
}

// Tops the transfers up to MaxTransfers. A job that gets no transfer (its file cannot be
// opened) fails at once and the next one takes its slot.
void FetchRun::StartTransfers() {
    while (TransfersRunning() < MaxTransfers) {
        TileJob* next = NextJobToStart();
        if (!next) {
            if (nextJob >= s.m_jobs.size() && waiting.empty())
                splits.SplitLargest(inFlight, MaxTransfers - TransfersRunning(), host.Settings());
            return;
        }
        if (TakeTile(*next))
            StartTransfer(*next);
    }
}

void FetchRun::StartTransfer(TileJob& job) {
    const bool continues = splits.TakeContinuing(job);
    const Clock::time_point firstStarted = job.transfer.started;
    if (!continues)
        ++job.attempts;
    errno = 0;
    job.transfer.writer = &writer;
    // A tile that downloads alone (the fetch's one tile, or its last) has its blocks checked as
    // they arrive, so that it is judged when its last byte lands; beside other transfers the
    // writer thread has the network's pace to keep, and the tile's worker its own core.
    job.transfer.checkAsItArrives = !continues && TransfersRunning() == 0 &&
                                    nextJob >= s.m_jobs.size() && waiting.empty() &&
                                    ChecksAsItArrives(job.plan);
    // The settings are read at every transfer, so a proxy changed during the fetch applies
    // from here on.
    if (AddTransfer(s.m_multi, job, host.Settings())) {
        inFlight.push_back(&job);
        if (continues)
            job.transfer.started = firstStarted; // the attempt's time runs on
        else
            events.OnTransferStarted(job);
        if (!job.firstTried)
            job.firstTried = job.transfer.started;
        return;
    }
    const int error = errno;
    TransferFailed(job, false,
                   {TileOutcome::TransferFailed,
                    error != 0 ? "could not create " + PartName(job.plan.fileName) + ": " +
                                     platform::ErrorReason(error)
                               : "the transfer could not be set up"});
}

// Takes the job's tile lock before its first transfer, then asks the cache. False when the job
// does not transfer now: another fetch holds the tile (looked at again after LockPoll), or that
// fetch has made the tile meanwhile (present), or the cache gave it or is busy with it.
bool FetchRun::TakeTile(TileJob& job) {
    if (job.lock.Held())
        return TakeFromCache(job);
    switch (job.lock.TryTake(planning::DownloadOnDisk(job.plan))) {
    case TileLock::Result::Busy:
        Wait(job, LockPoll);
        return false;
    case TileLock::Result::Failed:
        // No lock file where the download goes: its own file fails next, for the same cause,
        // and is reported as every file that cannot be made is.
        return true;
    case TileLock::Result::Taken:
        break;
    }
    if (planning::TileExists(job.plan)) {
        job.lock.Release();
        job.outcome = TileOutcome::Present;
        job.transfer.finished = true;
        --s.m_mapsToFetch;
        ++s.m_mapsExisting;
        events.OnTransferEnded(job);
        return false;
    }
    // A whole download with no tile: its fetch died before its worker ended. Fetched anew, as
    // is a tile whose result cannot be one (kept aside as <name>.bad).
    platform::RemoveFile(planning::DownloadOnDisk(job.plan));
    planning::SetBadTileAside(job.plan);
    return TakeFromCache(job);
}

void FetchRun::Wait(TileJob& job, Clock::duration wait) {
    const Waiting entry{Clock::now() + wait, &job};
    waiting.insert(
        std::upper_bound(waiting.begin(), waiting.end(), entry,
                         [](const Waiting& a, const Waiting& b) { return a.due < b.due; }),
        entry);
}

// Runs until no transfer is in flight and no retry waits, or the user cancels.
void FetchRun::RunTransferLoop() {
    while (!canceled) {
        CloseDrainedTransfers(false);
        EndDeliveries();
        StartTransfers();
        StartDeliveries();
        if (inFlight.empty() && waiting.empty() && splits.Empty() && closing.empty() &&
            toDeliver.empty() && delivering.empty())
            return;
        int running = 0;
        curl_multi_perform(s.m_multi, &running);
        if (!underway) {
            underway = true; // the first transfers' name look-ups have their threads too
            host.TransfersUnderway();
        }
        bool ended = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(s.m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            ended = true;
            HandleFinishedTransfer(*message);
            StartTransfers();
            workers.Fill([this] { Pump(); });
            Pump();
            if (canceled)
                return;
        }
        // After an ending the next round starts the transfers just added without a wait.
        if (!ended && (running != 0 || !waiting.empty() || !closing.empty() || !delivering.empty()))
            WaitForActivity();
        TellProgress();
        Pump();
        workers.Fill();
    }
}

// Bounded, so the window is served while a large tile is still arriving, and woken for the
// first waiting retry when it falls due; libcurl shortens the wait further when one of its own
// time-outs falls due first. With no transfer in flight it still waits (curl_multi_poll does).
void FetchRun::WaitForActivity() {
    auto wait = MaxWait;
    if (!waiting.empty()) {
        const auto untilDue =
            std::chrono::ceil<std::chrono::milliseconds>(waiting.front().due - Clock::now());
        wait = std::clamp(untilDue, std::chrono::milliseconds(0), MaxWait);
    }
    if (curl_multi_poll(s.m_multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK)
        platform::ShowLastError("select");
}

void FetchRun::TellProgress() {
    if (Clock::now() - lastProgress < ProgressInterval)
        return;
    lastProgress = Clock::now();
    for (const TileJob* job : inFlight)
        events.OnTransferProgress(*job);
    // A tile whose own transfer has reached its split point still moves through its pieces.
    for (const TileJob* job : splits.Stopped())
        events.OnTransferProgress(*job);
}

// Running transfers, the range pieces included: together never more than MaxTransfers.
int FetchRun::TransfersRunning() const {
    return static_cast<int>(inFlight.size()) + splits.PiecesRunning();
}

void FetchRun::Pump() {
    if (PumpFetchMessages(s, events) == 1)
        canceled = true;
}

void FetchRun::CancelTransfers() {
    CancelDeliveries();
    // A tile whose own transfer still runs ends with the running transfers below.
    for (TileJob* job : splits.DropAll()) {
        // What arrived stays for the next fetch to resume, as after a crash.
        KeepPartialForResume(planning::DownloadOnDisk(job->plan));
        job->lock.Release();
        job->cacheClaim.Release();
        job->outcome = TileOutcome::Cancelled;
        job->transferSeconds = SecondsSince(job->transfer.started);
        events.OnTransferEnded(*job);
    }
    for (TileJob* job : inFlight) {
        CloseFile(job->transfer);
        KeepPartialForResume(planning::DownloadOnDisk(job->plan));
        job->lock.Release();
        job->cacheClaim.Release();
        DetachTransfer(s.m_multi, job->transfer);
        job->outcome = TileOutcome::Cancelled;
        job->transferSeconds = SecondsSince(job->transfer.started);
        events.OnTransferEnded(*job);
    }
    inFlight.clear();
    // A waiting retry has no transfer: it ends here, cancelled like the running ones.
    for (const Waiting& entry : waiting) {
        TileJob& job = *entry.job;
        // A job still waiting for its lock has no file: the .part there is another fetch's.
        if (job.lock.Held())
            KeepPartialForResume(planning::DownloadOnDisk(job.plan));
        job.lock.Release();
        job.cacheClaim.Release();
        job.outcome = TileOutcome::Cancelled;
        events.OnTransferEnded(job);
    }
    waiting.clear();
}

FetchOutcome RunFetchTransfers(FetchState& state, FetchHost& host, FetchEvents& events) {
    return FetchRun(state, host, events).Run();
}

} // namespace download
