#include "download/FetchRun.h"

#include "download/PartialDownload.h"
#include "download/RetryPolicy.h"
#include "platform/ErrorText.h"

#include <algorithm>
#include <cmath>

namespace download {

namespace {

double SecondsSince(FetchRun::Clock::time_point start) {
    return std::chrono::duration<double>(FetchRun::Clock::now() - start).count();
}

} // namespace

void FetchRun::HandleFinishedTransfer(CURLMsg& message) {
    CURL* handle = message.easy_handle;
    TileJob* job = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, &job);
    const HandleReport report = ReadHandleReport(handle, message.data.result);
    if (const auto [split, piece] = splits.PieceOf(job, handle); piece) {
        HandlePieceFinished(*job, *split, *piece, report);
        return;
    }
    if (!report.contentType.empty())
        job->worker.contentType = report.contentType;
    job->worker.expectedDigest = job->transfer.digest;
    DetachTransfer(s.m_multi, job->transfer);
    inFlight.erase(std::find(inFlight.begin(), inFlight.end(), job));

    const TransferSettings settings = host.Settings();
    job->transferSeconds = SecondsSince(job->transfer.started);
    // With no range split, nothing here needs the file closed yet: it is closed and judged
    // once the writer thread has put its last blocks in (CloseDrainedTransfers).
    if (job->transfer.writer && job->transfer.stopAt < 0 && !splits.Has(job)) {
        job->httpStatus = report.status;
        writer.Flush(job->transfer.stream);
        closing.push_back({job, report, settings});
        return;
    }
    const int closeError = CloseFile(job->transfer);
    const TransferFacts facts = FactsOf(report, job->transfer, job->plan, settings, closeError);
    job->httpStatus = facts.status;
    if (HandlePlannedStop(*job, facts))
        return;
    JudgeFinishedTransfer(*job, facts, report.retryAfter);
}

void FetchRun::JudgeFinishedTransfer(TileJob& job, const TransferFacts& facts,
                                     std::optional<std::chrono::seconds> retryAfter) {
    const TransferSettings settings = host.Settings();
    TransferVerdict verdict = JudgeTransfer(facts);
    if (verdict.notModified) {
        TakeNotModified(job);
        return;
    }
    if (verdict.outcome == TileOutcome::Pending) {
        // Complete: the download takes the name the worker reads.
        if (const int error = CompletePartial(planning::DownloadOnDisk(job.plan)))
            verdict = {TileOutcome::TransferFailed,
                       "could not rename " + PartName(job.plan.fileName) + ": " +
                           platform::ErrorReason(error),
                       false};
    }
    if (verdict.outcome == TileOutcome::Pending)
        TransferSucceeded(job);
    else if (verdict.transient && job.attempts <= settings.retries)
        ScheduleRetry(job, verdict, retryAfter, settings);
    else
        TransferFailed(job, true, std::move(verdict));
}

// Closes and judges the downloads whose blocks are all written, the first to end first; with
// `wait`, every one, waiting for the writer where it is still behind.
void FetchRun::CloseDrainedTransfers(bool wait) {
    while (!closing.empty()) {
        const auto ready = wait
                               ? closing.begin()
                               : std::find_if(closing.begin(), closing.end(),
                                              [this](const ClosingTransfer& entry) {
                                                  return writer.Drained(entry.job->transfer.stream);
                                              });
        if (ready == closing.end())
            return;
        ClosingTransfer entry = std::move(*ready);
        closing.erase(ready);
        TileJob& job = *entry.job;
        const int closeError = CloseFile(job.transfer);
        JudgeFinishedTransfer(
            job, FactsOf(entry.report, job.transfer, job.plan, entry.settings, closeError),
            entry.report.retryAfter);
    }
}

// A tile's own transfer that stopped where its range pieces take over is no failure: the .part
// holds all up to there. True when the transfer's end was handled so.
bool FetchRun::HandlePlannedStop(TileJob& job, const TransferFacts& facts) {
    switch (splits.AfterOwnTransfer(job, facts)) {
    case SplitStep::AwaitPieces:
        splits.MainStopped(job);
        FinishSplitIfDone(job);
        return true;
    case SplitStep::Abandon:
        AbandonSplit(job);
        return false;
    case SplitStep::Continue:
        job.transfer.inTransfer = false;
        job.transfer.stopAt = -1;
        splits.Continue(job);
        Wait(job, Clock::duration::zero());
        return true;
    default:
        return false;
    }
}

void FetchRun::HandlePieceFinished(TileJob& job, RangeSplit& split, RangeSplit::Piece& piece,
                                   const HandleReport& report) {
    TileTransfer& transfer = piece.transfer;
    const int closeError = split.EndPiece(piece);
    const TransferFacts facts = FactsOf(report, transfer, job.plan, host.Settings(), closeError);
    TransferVerdict verdict = JudgeTransfer(facts);
    switch (SplitSet::AfterPiece(transfer, facts, verdict)) {
    case SplitStep::PieceDone:
        piece.done = true;
        FinishSplitIfDone(job);
        return;
    case SplitStep::Abandon:
        AbandonSplit(job);
        return;
    default:
        break;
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
    if (splits.Abandon(job))
        Wait(job, Clock::duration::zero());
}

void FetchRun::FinishSplitIfDone(TileJob& job) {
    std::optional<TransferVerdict> verdict = splits.FinishIfDone(job);
    if (!verdict)
        return;
    if (verdict->outcome == TileOutcome::Pending)
        TransferSucceeded(job);
    else
        TransferFailed(job, true, std::move(*verdict));
}

// Takes the tile's own transfer off the multi handle, when it still runs.
void FetchRun::EndMainTransfer(TileJob& job) {
    const auto running = std::find(inFlight.begin(), inFlight.end(), &job);
    if (running == inFlight.end())
        return;
    inFlight.erase(running);
    DetachTransfer(s.m_multi, job.transfer);
    CloseFile(job.transfer);
}

// A piece failed in a way another attempt would repeat: the tile fails, as one transfer would.
void FetchRun::FailSplitTile(TileJob& job, TransferVerdict verdict) {
    splits.Forget(job);
    EndMainTransfer(job);
    job.transferSeconds = SecondsSince(job.transfer.started);
    TransferFailed(job, true, std::move(verdict));
}

void FetchRun::ScheduleRetry(TileJob& job, const TransferVerdict& verdict,
                             std::optional<std::chrono::seconds> retryAfter,
                             const TransferSettings& settings) {
    CloseFile(job.transfer);
    TileTransfer& transfer = job.transfer;
    // What arrived stays for the next attempt to continue, when the server named its version.
    const ResumePoint resume = FindResumePoint(planning::DownloadOnDisk(job.plan));
    if (transfer.rangeMismatch || resume.offset == 0)
        RemovePartial(planning::DownloadOnDisk(job.plan));
    transfer.inTransfer = false;
    transfer.finished = false; // still a tile of the fetch: the megabyte counter expects it
    transfer.bytesReceived = transfer.rangeMismatch ? 0 : resume.offset;
    CountTransferBytes(transfer);
    const std::chrono::milliseconds wait =
        RetryWait(job.attempts, settings, retryAfter, RetryJitter());
    Wait(job, wait);
    const int seconds = static_cast<int>(std::ceil(static_cast<double>(wait.count()) / 1000.0));
    const std::string reason = job.httpStatus >= 400 && !transfer.rangeMismatch
                                   ? "HTTP " + std::to_string(job.httpStatus)
                                   : verdict.reason;
    events.OnTransferRetrying(job, seconds, reason);
}

void FetchRun::TransferSucceeded(TileJob& job) {
    ++s.m_mapsDownloaded;
    TileTransfer& transfer = job.transfer;
    transfer.finished = true;
    transfer.downloaded = true;
    transfer.inTransfer = false;
    CountTransferBytes(transfer);
    // Blocks judged as they arrived need not be read back by the worker; a verdict the stream
    // could not reach (a split, a body of another length, another layout) is left to it.
    if (transfer.streamCheck) {
        job.worker.blocksVerdict = transfer.streamCheck->Verdict();
        transfer.streamCheck.reset();
    }
    StageInCache(job);
    workers.Add(job);
}

void FetchRun::TransferFailed(TileJob& job, bool fileMade, TransferVerdict verdict) {
    CloseFile(job.transfer);
    if (fileMade)
        RemovePartial(planning::DownloadOnDisk(job.plan));
    job.lock.Release();
    job.cacheClaim.Release();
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

} // namespace download
