#include "download/SplitSet.h"

#include "download/PartialDownload.h"
#include "download/TileJob.h"
#include "platform/ErrorText.h"
#include "platform/Utf8Path.h"

#include <chrono>
#include <filesystem>

namespace download {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A rest that its own connection brings within a couple of seconds is left to it: on a fast
// link the pieces' new connections, handshakes and the final append would cost more than they
// save.
bool WorthSplitting(const TileTransfer& transfer, std::int64_t rest,
                    const TransferSettings& settings) {
    return RestWorthPieces(rest, transfer.bytesReceived - transfer.resumeOffset,
                           SecondsSince(transfer.started),
                           std::chrono::duration<double>(settings.splitMinRest).count());
}

} // namespace

SplitStep SplitSet::AfterOwnTransfer(TileJob& job, const TransferFacts& facts) const {
    // Stopped by its own write callback exactly where the pieces take over: no failure, the
    // .part holds all up to there.
    const bool plannedStop = job.transfer.reachedStop && facts.result == CURLE_WRITE_ERROR &&
                             facts.writeError == 0 && facts.closeError == 0 && !facts.overLimit &&
                             job.transfer.fileBytes == job.transfer.stopAt;
    if (Has(&job))
        // Broken off before the split point, it goes on as one transfer, judged as ever.
        return plannedStop ? SplitStep::AwaitPieces : SplitStep::Abandon;
    return plannedStop ? SplitStep::Continue : SplitStep::None;
}

SplitStep SplitSet::AfterPiece(const TileTransfer& piece, const TransferFacts& facts,
                               const TransferVerdict& verdict) {
    // The server ignored the range or has another version now: one transfer it is.
    if (piece.piece.refused)
        return SplitStep::Abandon;
    const std::int64_t length = piece.piece.last - piece.piece.first + 1;
    if (verdict.outcome == TileOutcome::Pending && piece.fileBytes == length)
        return SplitStep::PieceDone;
    // A piece that came short, broke off or brought more than its range: the tile's own
    // transfer goes on (or again) alone, with its own retries.
    if (verdict.outcome == TileOutcome::Pending || verdict.transient || facts.overLimit)
        return SplitStep::Abandon;
    return SplitStep::FailTile;
}

int SplitSet::PiecesRunning() const {
    int running = 0;
    for (const auto& [job, split] : m_splits)
        running += split->Running();
    return running;
}

std::pair<RangeSplit*, RangeSplit::Piece*> SplitSet::PieceOf(TileJob* job, CURL* handle) {
    const auto split = m_splits.find(job);
    if (split == m_splits.end())
        return {nullptr, nullptr};
    // A split with a null piece means that the job is split but `handle` is not one of its pieces.
    return {split->second.get(), split->second->Find(handle)};
}

void SplitSet::SplitLargest(const std::vector<TileJob*>& running, int freeSlots,
                            const TransferSettings& settings) {
    if (freeSlots <= 0)
        return;
    TileJob* largest = nullptr;
    std::int64_t largestRest = 0;
    for (TileJob* job : running) {
        if (m_splits.count(job) != 0 || m_unsplittable.count(job) != 0)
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
    // The job is not marked unsplittable here: too few slots or bytes for a plan is no failed
    // start.
    if (plan.pieces.empty())
        return;
    auto split = std::make_unique<RangeSplit>(m_multi, *largest, m_writer);
    if (!split->Start(plan, settings)) {
        // No piece could be set up (no file beside the .part, no handle): one transfer it is.
        m_unsplittable.insert(largest);
        return;
    }
    // The stop is set only after every piece has started, so a failed Start leaves the transfer
    // running to the end of the file.
    largest->transfer.stopAt = plan.stopAt;
    m_splits.emplace(largest, std::move(split));
}

void SplitSet::MainStopped(TileJob& job) {
    if (const auto found = m_splits.find(&job); found != m_splits.end())
        found->second->mainStopped = true;
    job.transfer.inTransfer = false;
}

bool SplitSet::Abandon(TileJob& job) {
    const auto found = m_splits.find(&job);
    if (found == m_splits.end())
        return false;
    // Read before the erase, which destroys the split and its flag.
    const bool stopped = found->second->mainStopped;
    m_splits.erase(found); // drops the pieces and their files
    m_unsplittable.insert(&job);
    TileTransfer& transfer = job.transfer;
    transfer.piecesReceived = 0;
    // The pieces' bytes are gone with their files, so the count falls back to what the job's own
    // transfer brought.
    transfer.bytesReceived = transfer.ownReceived;
    if (!stopped) {
        // Still before the split point: it simply does not stop there. When it has already
        // got there, its end says so (a planned stop) and it continues from there.
        if (!transfer.reachedStop)
            transfer.stopAt = -1;
        CountTransferBytes(transfer);
        return false;
    }
    // This transfer has already ended at the split point, so it is marked unfinished and put in
    // m_continuing; returning true tells the caller that the job has no transfer running.
    transfer.stopAt = -1;
    transfer.inTransfer = false;
    transfer.finished = false;
    CountTransferBytes(transfer);
    m_continuing.insert(&job);
    return true;
}

std::optional<TransferVerdict> SplitSet::FinishIfDone(TileJob& job) {
    const auto found = m_splits.find(&job);
    if (found == m_splits.end() || !found->second->mainStopped || !found->second->AllDone())
        return std::nullopt;
    RangeSplit& split = *found->second;
    TileTransfer& transfer = job.transfer;
    const std::string partName = PartName(job.plan.fileName);
    TransferVerdict verdict;
    if (const int error = split.AppendToPart()) {
        verdict = {TileOutcome::TransferFailed,
                   "could not write " + partName + ": " + platform::ErrorReason(error), false};
    } else {
        std::error_code ec;
        const auto size = std::filesystem::file_size(
            platform::PathFromUtf8(PartName(planning::DownloadOnDisk(job.plan))), ec);
        if (ec || static_cast<std::int64_t>(size) != transfer.totalSize)
            verdict = {TileOutcome::TransferFailed,
                       "could not write " + partName + ": its pieces did not add up", false};
    }
    m_splits.erase(found);
    transfer.stopAt = -1;
    transfer.piecesReceived = 0;
    transfer.ownReceived = transfer.totalSize;
    transfer.bytesReceived = transfer.totalSize;
    transfer.bytesExpected = transfer.totalSize;
    job.transferSeconds = SecondsSince(transfer.started);
    if (verdict.outcome == TileOutcome::Pending) {
        if (const int error = CompletePartial(planning::DownloadOnDisk(job.plan)))
            verdict = {TileOutcome::TransferFailed,
                       "could not rename " + partName + ": " + platform::ErrorReason(error), false};
    }
    return verdict;
}

// Unlike Abandon, this neither bars the job from a later split nor queues it to continue.
void SplitSet::Forget(TileJob& job) {
    m_splits.erase(&job);
    job.transfer.stopAt = -1;
    job.transfer.piecesReceived = 0;
}

std::vector<TileJob*> SplitSet::DropAll() {
    std::vector<TileJob*> stopped;
    for (auto& [job, split] : m_splits) {
        split->Drop();
        // Drop leaves mainStopped alone, so it can still be read here. The jobs returned had their
        // own transfer stopped at the split point and have now lost the pieces for the rest.
        if (split->mainStopped)
            stopped.push_back(job);
    }
    m_splits.clear();
    return stopped;
}

// Only looks: the splits stay in place, unlike after DropAll.
std::vector<TileJob*> SplitSet::Stopped() const {
    std::vector<TileJob*> stopped;
    for (const auto& [job, split] : m_splits)
        if (split->mainStopped)
            stopped.push_back(job);
    return stopped;
}

} // namespace download
