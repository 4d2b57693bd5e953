#include "download/FetchEngine.h"

#include "download/CurlHandles.h"
#include "download/PartialDownload.h"
#include "download/RangeSplit.h"
#include "download/RetryPolicy.h"
#include "download/SizeLimit.h"
#include "download/TransferVerdict.h"
#include "planning/TilePlan.h"
#include "platform/Dialog.h"
#include "platform/ErrorText.h"
#include "platform/MessageQueue.h"
#include "postprocess/TemporaryPaths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class FetchRun {
public:
    FetchRun(FetchState& state, FetchHost& host, FetchEvents& events)
        : s(state), host(host), events(events) {}

    FetchOutcome Run();

private:
    // A job whose transfer failed for a moment, waiting for its next attempt. It holds no
    // transfer slot meanwhile.
    struct WaitingRetry {
        Clock::time_point due;
        TileJob* job;
    };

    void Recover();
    bool TakeTile(TileJob& job);
    void Wait(TileJob& job, Clock::duration wait);
    void RunTransferLoop();
    void WaitForActivity();
    TileJob* NextJobToStart();
    void StartTransfers();
    void ScheduleRetry(TileJob& job, const TransferVerdict& verdict,
                       std::optional<std::chrono::seconds> retryAfter,
                       const TransferSettings& settings);
    void HandleFinishedTransfer(CURLMsg& message);
    int TransfersRunning() const;
    void SplitLargestTransfer();
    void HandlePieceFinished(TileJob& job, RangeSplit& split, RangeSplit::Piece& piece,
                             CURLcode result);
    void AbandonSplit(TileJob& job);
    void FinishSplitIfDone(TileJob& job);
    void EndMainTransfer(TileJob& job);
    void FailSplitTile(TileJob& job, TransferVerdict verdict);
    void TransferSucceeded(TileJob& job);
    void TransferFailed(TileJob& job, bool fileMade, TransferVerdict verdict);
    void StartWorker(TileJob& job);
    void StartFirstWaitingWorker();
    void FillWorkerSlots(bool pumpFirst);
    void TellProgress();
    void Pump();
    void CancelTransfers();
    void WaitForWorkers();

    FetchState& s;
    FetchHost& host;
    FetchEvents& events;
    std::size_t nextJob = 0;
    // The disk writes of every download, off the network thread; it outlives every transfer.
    DiskWriter writer;
    std::vector<TileJob*> inFlight;     // in job order
    std::vector<WaitingRetry> retrying; // soonest first
    // Tiles whose rest is shared with range pieces, until they are appended or dropped; and
    // the tiles whose split was abandoned, never split again.
    std::map<TileJob*, std::unique_ptr<RangeSplit>> splits;
    std::set<const TileJob*> unsplittable;
    // Tiles whose own transfer stopped at the split point of a split since abandoned: their
    // next transfer continues the same attempt, so it is neither counted nor told again.
    std::set<const TileJob*> continuing;
    bool canceled = false;
    Clock::time_point lastProgress = Clock::now();
};

// Closes a download and says why that failed (0 when it did not): buffered writes that never
// reached the disk show here.
int CloseFile(TileTransfer& transfer) {
    if (!transfer.file)
        return 0;
    // The writer thread's blocks of this download go in first; a failed one is the answer.
    const int pending = transfer.writer ? transfer.writer->Finish(transfer.stream) : 0;
    const int result = std::fclose(transfer.file);
    transfer.file = nullptr;
    if (pending != 0)
        return pending;
    return result == 0 ? 0 : (errno != 0 ? errno : EIO);
}

// What a crashed fetch left: temporaries of processes that are gone, and the downloads (whole or
// partial) of tiles that are present by now. Another live fetch's files stay: they are its
// own, and a tile it works on is locked.
void FetchRun::Recover() {
    postprocess_detail::RemoveAbandonedTemporaries(".", RecoveryDepth);
    for (const planning::PlannedTile& tile : s.m_presentTiles) {
        TileLock lock;
        if (lock.TryTake(tile.fileName) != TileLock::Result::Taken)
            continue;
        std::remove(tile.fileName.c_str());
        RemovePartial(tile.fileName);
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
    if (canceled) {
        CancelTransfers();
        host.StopTimer();
    }
    events.OnTransfersEnded(canceled);
    WaitForWorkers();
    host.StopTimer();
    FetchOutcome outcome = s.Outcome(canceled);
    events.OnFetchEnded(outcome);
    return outcome;
}

// A retry that is due goes first, then the next job of the plan; null when neither is there.
TileJob* FetchRun::NextJobToStart() {
    if (!retrying.empty() && retrying.front().due <= Clock::now()) {
        TileJob* job = retrying.front().job;
        retrying.erase(retrying.begin());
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
            if (nextJob >= s.m_jobs.size() && retrying.empty())
                SplitLargestTransfer();
            return;
        }
        TileJob& job = *next;
        if (!TakeTile(job))
            continue;
        const bool continues = continuing.erase(&job) != 0;
        const Clock::time_point firstStarted = job.transfer.started;
        if (!continues)
            ++job.attempts;
        errno = 0;
        job.transfer.writer = &writer;
        if (host.AddTransfer(s.m_multi, job)) {
            inFlight.push_back(&job);
            if (continues)
                job.transfer.started = firstStarted; // the attempt's time runs on
            else
                events.OnTransferStarted(job);
            continue;
        }
        const int error = errno;
        TransferFailed(job, false,
                       {TileOutcome::TransferFailed,
                        error != 0 ? "could not create " + PartName(job.plan.fileName) + ": " +
                                         platform::ErrorReason(error)
                                   : "the transfer could not be set up"});
    }
}

// Takes the job's tile lock before its first transfer. False when the job does not transfer
// now: another fetch holds the tile (looked at again after LockPoll), or that fetch has made
// the tile meanwhile (present).
bool FetchRun::TakeTile(TileJob& job) {
    if (job.lock.Held())
        return true;
    switch (job.lock.TryTake(job.plan.fileName)) {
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
    // A whole download with no tile: its fetch died before its worker ended. Fetched anew.
    std::remove(job.plan.fileName.c_str());
    return true;
}

void FetchRun::Wait(TileJob& job, Clock::duration wait) {
    const WaitingRetry entry{Clock::now() + wait, &job};
    retrying.insert(std::upper_bound(
                        retrying.begin(), retrying.end(), entry,
                        [](const WaitingRetry& a, const WaitingRetry& b) { return a.due < b.due; }),
                    entry);
}

// Runs until no transfer is in flight and no retry waits, or the user cancels.
void FetchRun::RunTransferLoop() {
    while (!canceled) {
        StartTransfers();
        if (inFlight.empty() && retrying.empty() && splits.empty())
            return;
        int running = 0;
        curl_multi_perform(s.m_multi, &running);
        bool ended = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(s.m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            ended = true;
            HandleFinishedTransfer(*message);
            StartTransfers();
            FillWorkerSlots(true);
            Pump();
            if (canceled)
                return;
        }
        // After an ending the next round starts the transfers just added without a wait.
        if (!ended && (running != 0 || !retrying.empty()))
            WaitForActivity();
        TellProgress();
        Pump();
        FillWorkerSlots(false);
    }
}

// Bounded, so the window is served while a large tile is still arriving, and woken for the
// first waiting retry when it falls due; libcurl shortens the wait further when one of its own
// time-outs falls due first. With no transfer in flight it still waits (curl_multi_poll does).
void FetchRun::WaitForActivity() {
    auto wait = MaxWait;
    if (!retrying.empty()) {
        const auto untilDue =
            std::chrono::ceil<std::chrono::milliseconds>(retrying.front().due - Clock::now());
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
    for (const auto& [job, split] : splits)
        if (split->mainStopped)
            events.OnTransferProgress(*job);
}

void FetchRun::HandleFinishedTransfer(CURLMsg& message) {
    CURL* handle = message.easy_handle;
    TileJob* job = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, &job);
    if (const auto split = splits.find(job); split != splits.end()) {
        if (RangeSplit::Piece* piece = split->second->Find(handle)) {
            HandlePieceFinished(*job, *split->second, *piece, message.data.result);
            return;
        }
    }
    TransferFacts facts;
    facts.result = message.data.result;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &facts.status);
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &facts.connectStatus);
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &facts.osError);
    const char* contentType = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType)
        job->worker.contentType = contentType;
    std::optional<std::chrono::seconds> retryAfter;
    curl_header* header = nullptr;
    if (curl_easy_header(handle, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK &&
        header && header->value)
        retryAfter = ParseRetryAfter(header->value, std::time(nullptr));
    curl_multi_remove_handle(s.m_multi, handle);
    const EasyHandle owned(handle);
    job->transfer.easyHandle = nullptr;
    inFlight.erase(std::find(inFlight.begin(), inFlight.end(), job));

    const TransferSettings settings = host.Settings();
    facts.writeError = job->transfer.writeError;
    facts.closeError = CloseFile(job->transfer);
    facts.url = job->plan.url;
    if (settings.useProxy)
        facts.proxy = ProxyText(settings);
    facts.caFile = settings.caFile;
    facts.stallSeconds = static_cast<long>(settings.stallTimeout.count());
    facts.errorText = job->transfer.errorText;
    facts.coverageService = job->plan.fromCoverageService;
    facts.errorBody = job->transfer.errorBody;
    facts.overLimit = job->transfer.overLimit;
    facts.rangeMismatch = job->transfer.rangeMismatch;
    facts.overLimitReason = OverSizeLimitReason(job->plan.dataType);
    if (facts.result == CURLE_UNSUPPORTED_PROTOCOL) {
        const char* effective = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            facts.effectiveUrl = effective;
    }
    job->httpStatus = facts.status;
    job->transferSeconds = SecondsSince(job->transfer.started);

    // Stopped where its range pieces take over: no failure, the .part holds all up to there.
    const bool plannedStop = job->transfer.reachedStop && facts.result == CURLE_WRITE_ERROR &&
                             facts.writeError == 0 && facts.closeError == 0 && !facts.overLimit &&
                             job->transfer.fileBytes == job->transfer.stopAt;
    if (const auto split = splits.find(job); split != splits.end()) {
        if (plannedStop) {
            split->second->mainStopped = true;
            job->transfer.inTransfer = false;
            FinishSplitIfDone(*job);
            return;
        }
        // Broken off before the split point: it goes on as one transfer, judged as ever.
        AbandonSplit(*job);
    } else if (plannedStop) {
        // Its split was abandoned while it stopped: the rest comes as one transfer again.
        job->transfer.inTransfer = false;
        job->transfer.stopAt = -1;
        continuing.insert(job);
        Wait(*job, Clock::duration::zero());
        return;
    }

    TransferVerdict verdict = JudgeTransfer(facts);
    if (verdict.outcome == TileOutcome::Pending) {
        // Complete: the download takes the name the worker reads.
        if (const int error = CompletePartial(job->plan.fileName))
            verdict = {TileOutcome::TransferFailed,
                       "could not rename " + PartName(job->plan.fileName) + ": " +
                           platform::ErrorReason(error),
                       false};
    }
    if (verdict.outcome == TileOutcome::Pending)
        TransferSucceeded(*job);
    else if (verdict.transient && job->attempts <= settings.retries)
        ScheduleRetry(*job, verdict, retryAfter, settings);
    else
        TransferFailed(*job, true, std::move(verdict));
}

// A rest that its own connection brings within a couple of seconds is left to it: on a fast
// link the pieces' new connections, handshakes and the final append would cost more than they
// save. Only a transfer that has run long enough to show its rate is judged.
bool WorthSplitting(const TileTransfer& transfer, std::int64_t rest,
                    const TransferSettings& settings) {
    const double minRestSeconds = std::chrono::duration<double>(settings.splitMinRest).count();
    if (minRestSeconds <= 0)
        return true;
    constexpr double MinObservedSeconds = 0.5;
    const double elapsed = SecondsSince(transfer.started);
    const auto arrived = static_cast<double>(transfer.bytesReceived - transfer.resumeOffset);
    if (elapsed < MinObservedSeconds || arrived <= 0)
        return false;
    return static_cast<double>(rest) / (arrived / elapsed) > minRestSeconds;
}

// Running transfers, the range pieces included: together never more than MaxTransfers.
int FetchRun::TransfersRunning() const {
    int running = static_cast<int>(inFlight.size());
    for (const auto& [job, split] : splits)
        running += split->Running();
    return running;
}

// With no job left to start, the free slots take over parts of the largest download still
// running, so that the last tiles do not drain one connection each.
void FetchRun::SplitLargestTransfer() {
    const int freeSlots = MaxTransfers - TransfersRunning();
    if (freeSlots <= 0)
        return;
    TileJob* largest = nullptr;
    std::int64_t largestRest = 0;
    const TransferSettings settings = host.Settings();
    for (TileJob* job : inFlight) {
        if (splits.count(job) != 0 || unsplittable.count(job) != 0)
            continue;
        const std::int64_t rest = SplittableRest(job->transfer);
        if (rest > largestRest && WorthSplitting(job->transfer, rest, settings)) {
            largest = job;
            largestRest = rest;
        }
    }
    if (!largest)
        return;
    const SplitPlan plan = PlanSplit(largest->transfer, freeSlots);
    if (plan.pieces.empty())
        return;
    auto split = std::make_unique<RangeSplit>(s.m_multi, *largest, writer);
    if (!split->Start(plan, settings)) {
        // No piece could be set up (no file beside the .part, no handle): one transfer it is.
        unsplittable.insert(largest);
        return;
    }
    largest->transfer.stopAt = plan.stopAt;
    splits.emplace(largest, std::move(split));
}

void FetchRun::HandlePieceFinished(TileJob& job, RangeSplit& split, RangeSplit::Piece& piece,
                                   CURLcode result) {
    TileTransfer& transfer = piece.transfer;
    TransferFacts facts;
    facts.result = result;
    curl_easy_getinfo(transfer.easyHandle, CURLINFO_RESPONSE_CODE, &facts.status);
    curl_easy_getinfo(transfer.easyHandle, CURLINFO_HTTP_CONNECTCODE, &facts.connectStatus);
    curl_easy_getinfo(transfer.easyHandle, CURLINFO_OS_ERRNO, &facts.osError);
    facts.writeError = transfer.writeError;
    facts.closeError = split.EndPiece(piece);
    if (transfer.piece.refused) {
        // The server ignored the range or has another version now: one transfer it is.
        AbandonSplit(job);
        return;
    }
    const TransferSettings settings = host.Settings();
    facts.url = job.plan.url;
    if (settings.useProxy)
        facts.proxy = ProxyText(settings);
    facts.caFile = settings.caFile;
    facts.stallSeconds = static_cast<long>(settings.stallTimeout.count());
    facts.errorText = transfer.errorText;
    facts.coverageService = job.plan.fromCoverageService;
    facts.errorBody = transfer.errorBody;
    facts.overLimit = transfer.overLimit;
    facts.overLimitReason = OverSizeLimitReason(job.plan.dataType);
    TransferVerdict verdict = JudgeTransfer(facts);
    const std::int64_t length = transfer.piece.last - transfer.piece.first + 1;
    if (verdict.outcome == TileOutcome::Pending && transfer.fileBytes == length) {
        piece.done = true;
        FinishSplitIfDone(job);
        return;
    }
    if (verdict.outcome == TileOutcome::Pending || verdict.transient || facts.overLimit) {
        // A piece that came short, broke off or brought more than its range: the tile's own
        // transfer goes on (or again) alone, with its own retries.
        AbandonSplit(job);
        return;
    }
    // The tile's own answer showed the server has it: a piece refused is a failed transfer.
    if (verdict.outcome == TileOutcome::NotOnServer)
        verdict.outcome = TileOutcome::TransferFailed;
    job.httpStatus = facts.status;
    FailSplitTile(job, std::move(verdict));
}

// Drops the pieces; the tile's transfer runs on to the end, or when it had already stopped at
// the split point, continues from there as one transfer.
void FetchRun::AbandonSplit(TileJob& job) {
    const auto found = splits.find(&job);
    if (found == splits.end())
        return;
    const bool stopped = found->second->mainStopped;
    splits.erase(found); // drops the pieces and their files
    unsplittable.insert(&job);
    TileTransfer& transfer = job.transfer;
    transfer.piecesReceived = 0;
    transfer.bytesReceived = transfer.ownReceived;
    if (!stopped) {
        // Still before the split point: it simply does not stop there. When it has already
        // got there, its end says so (a planned stop) and it continues from there.
        if (!transfer.reachedStop)
            transfer.stopAt = -1;
        CountTransferBytes(transfer);
        return;
    }
    transfer.stopAt = -1;
    transfer.inTransfer = false;
    transfer.finished = false;
    CountTransferBytes(transfer);
    continuing.insert(&job);
    Wait(job, Clock::duration::zero());
}

// Once the tile's own transfer has stopped at the split point and every piece is in, the
// pieces go onto the .part in order and the download is complete.
void FetchRun::FinishSplitIfDone(TileJob& job) {
    const auto found = splits.find(&job);
    if (found == splits.end() || !found->second->mainStopped || !found->second->AllDone())
        return;
    RangeSplit& split = *found->second;
    TileTransfer& transfer = job.transfer;
    const std::string partName = PartName(job.plan.fileName);
    TransferVerdict verdict;
    if (const int error = split.AppendToPart()) {
        verdict = {TileOutcome::TransferFailed,
                   "could not write " + partName + ": " + platform::ErrorReason(error), false};
    } else {
        std::error_code ec;
        const auto size = std::filesystem::file_size(partName, ec);
        if (ec || static_cast<std::int64_t>(size) != transfer.totalSize)
            verdict = {TileOutcome::TransferFailed,
                       "could not write " + partName + ": its pieces did not add up", false};
    }
    splits.erase(found);
    transfer.stopAt = -1;
    transfer.piecesReceived = 0;
    transfer.ownReceived = transfer.totalSize;
    transfer.bytesReceived = transfer.totalSize;
    transfer.bytesExpected = transfer.totalSize;
    job.transferSeconds = SecondsSince(transfer.started);
    if (verdict.outcome == TileOutcome::Pending) {
        if (const int error = CompletePartial(job.plan.fileName))
            verdict = {TileOutcome::TransferFailed,
                       "could not rename " + partName + ": " + platform::ErrorReason(error), false};
    }
    if (verdict.outcome == TileOutcome::Pending)
        TransferSucceeded(job);
    else
        TransferFailed(job, true, std::move(verdict));
}

// Takes the tile's own transfer off the multi handle, when it still runs.
void FetchRun::EndMainTransfer(TileJob& job) {
    const auto running = std::find(inFlight.begin(), inFlight.end(), &job);
    if (running == inFlight.end())
        return;
    inFlight.erase(running);
    curl_multi_remove_handle(s.m_multi, job.transfer.easyHandle);
    const EasyHandle owned(job.transfer.easyHandle);
    job.transfer.easyHandle = nullptr;
    CloseFile(job.transfer);
}

// A piece failed in a way another attempt would repeat: the tile fails, as one transfer would.
void FetchRun::FailSplitTile(TileJob& job, TransferVerdict verdict) {
    splits.erase(&job);
    EndMainTransfer(job);
    job.transfer.stopAt = -1;
    job.transfer.piecesReceived = 0;
    job.transferSeconds = SecondsSince(job.transfer.started);
    TransferFailed(job, true, std::move(verdict));
}

void FetchRun::ScheduleRetry(TileJob& job, const TransferVerdict& verdict,
                             std::optional<std::chrono::seconds> retryAfter,
                             const TransferSettings& settings) {
    CloseFile(job.transfer);
    TileTransfer& transfer = job.transfer;
    // What arrived stays for the next attempt to continue, when the server named its version.
    const ResumePoint resume = FindResumePoint(job.plan.fileName);
    if (transfer.rangeMismatch || resume.offset == 0)
        RemovePartial(job.plan.fileName);
    transfer.inTransfer = false;
    transfer.finished = false; // still a tile of the fetch: the megabyte counter expects it
    transfer.bytesReceived = transfer.rangeMismatch ? 0 : resume.offset;
    CountTransferBytes(transfer);
    const std::chrono::milliseconds wait =
        RetryWait(job.attempts, settings, retryAfter, RetryJitter());
    Wait(job, wait);
    const int seconds = static_cast<int>(std::ceil(static_cast<double>(wait.count()) / 1000.0));
    const std::string reason =
        job.httpStatus >= 400 ? "HTTP " + std::to_string(job.httpStatus) : verdict.reason;
    events.OnTransferRetrying(job, seconds, reason);
}

void FetchRun::TransferSucceeded(TileJob& job) {
    ++s.m_mapsDownloaded;
    TileTransfer& transfer = job.transfer;
    transfer.finished = true;
    transfer.downloaded = true;
    transfer.inTransfer = false;
    CountTransferBytes(transfer);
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
            StartFirstWaitingWorker();
    } else {
        StartWorker(job);
    }
}

void FetchRun::TransferFailed(TileJob& job, bool fileMade, TransferVerdict verdict) {
    CloseFile(job.transfer);
    if (fileMade)
        RemovePartial(job.plan.fileName);
    job.lock.Release();
    job.transfer.finished = true;
    job.transfer.inTransfer = false;
    CountTransferBytes(job.transfer);
    job.outcome = verdict.outcome;
    job.reason = std::move(verdict.reason);
    // A tile the server does not have is no tile of the plan; one that failed still is.
    if (job.outcome == TileOutcome::NotOnServer)
        --s.m_mapsToFetch;
    else
        ++s.m_transfersFailed;
    events.OnTransferEnded(job);
}

void FetchRun::StartWorker(TileJob& job) {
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
    std::remove(job.plan.fileName.c_str());
    job.lock.Release();
    job.outcome = TileOutcome::ProcessingFailed;
    job.reason = "no worker thread could be started";
    ++s.m_processingFailed;
    events.OnWorkerEnded(job);
}

void FetchRun::StartFirstWaitingWorker() {
    --s.m_queuedWorkers;
    if (s.m_waitingJobs.empty())
        return;
    TileJob* job = s.m_waitingJobs.begin()->second;
    s.m_waitingJobs.erase(s.m_waitingJobs.begin());
    StartWorker(*job);
}

void FetchRun::FillWorkerSlots(bool pumpFirst) {
    while (s.m_runningWorkers < MaxWorkers && s.m_queuedWorkers > 0) {
        if (pumpFirst)
            Pump();
        StartFirstWaitingWorker();
    }
}

void FetchRun::Pump() {
    if (host.PumpMessages() == 1)
        canceled = true;
}

void FetchRun::CancelTransfers() {
    for (auto& [job, split] : splits) {
        split->Drop();
        if (!split->mainStopped)
            continue; // ended with the running transfers below
        RemovePartial(job->plan.fileName);
        job->lock.Release();
        job->outcome = TileOutcome::Cancelled;
        job->transferSeconds = SecondsSince(job->transfer.started);
        events.OnTransferEnded(*job);
    }
    splits.clear();
    for (TileJob* job : inFlight) {
        CloseFile(job->transfer);
        RemovePartial(job->plan.fileName);
        job->lock.Release();
        curl_multi_remove_handle(s.m_multi, job->transfer.easyHandle);
        const EasyHandle owned(job->transfer.easyHandle);
        job->transfer.easyHandle = nullptr;
        job->outcome = TileOutcome::Cancelled;
        job->transferSeconds = SecondsSince(job->transfer.started);
        events.OnTransferEnded(*job);
    }
    inFlight.clear();
    // A waiting retry has no transfer: it ends here, cancelled like the running ones.
    for (const WaitingRetry& waiting : retrying) {
        TileJob& job = *waiting.job;
        // A job still waiting for its lock has no file: the .part there is another fetch's.
        if (job.lock.Held())
            RemovePartial(job.plan.fileName);
        job.lock.Release();
        job.outcome = TileOutcome::Cancelled;
        events.OnTransferEnded(job);
    }
    retrying.clear();
}

void FetchRun::WaitForWorkers() {
    platform::SetCursor(platform::Cursor::Wait);
    while (s.m_runningWorkers > 0) {
        host.PumpMessages(); // a quit request here is dropped: the workers still report
        if (s.m_runningWorkers < MaxWorkers && s.m_queuedWorkers > 0)
            StartFirstWaitingWorker();
        // Sleep until a worker reports (or the window needs serving), not in a busy loop.
        if (s.m_runningWorkers > 0)
            platform::WaitMessage(MaxWait);
    }
    platform::SetCursor(platform::Cursor::Arrow);
}

} // namespace

FetchOutcome RunFetchTransfers(FetchState& state, FetchHost& host, FetchEvents& events) {
    return FetchRun(state, host, events).Run();
}

int PumpFetchMessages(FetchState& state, FetchEvents& events) {
    platform::Message message;
    while (platform::PeekMessage(message)) {
        if (message.message == platform::WM_QUIT)
            return 1;
        if (message.message == WM_WORKER_DONE) {
            CountWorkerDone(state, events);
            continue;
        }
        platform::DispatchMessage(message);
    }
    return 0;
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
