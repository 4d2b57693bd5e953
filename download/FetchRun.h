#pragma once
// The driver of one fetch: it tops the transfers up, waits for libcurl, sends every finished
// transfer through one step, and hands downloads to the worker slots. Private to download/.

#include "download/DiskWriter.h"
#include "download/FetchEngine.h"
#include "download/FetchPresence.h"
#include "download/FinishedTransfer.h"
#include "download/SplitSet.h"
#include "download/WorkerSlots.h"

#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace download {

class FetchRun {
public:
    using Clock = std::chrono::steady_clock;

    FetchRun(FetchState& state, FetchHost& host, FetchEvents& events)
        : s(state), host(host), events(events), splits(state.m_multi, writer),
          workers(state, host, events) {}

    FetchOutcome Run();

private:
    // A job waiting for its next attempt (a retry, or a tile another fetch holds). It holds no
    // transfer slot meanwhile.
    struct Waiting {
        Clock::time_point due;
        TileJob* job;
    };

    // FetchRun.cpp: the loop.
    void Recover();
    void RunTransferLoop();
    void WaitForActivity();
    TileJob* NextJobToStart();
    void StartTransfers();
    void StartTransfer(TileJob& job);
    bool TakeTile(TileJob& job);
    void Wait(TileJob& job, Clock::duration wait);
    int TransfersRunning() const;
    void TellProgress();
    void Pump();
    void CancelTransfers();

    // FetchRunCache.cpp: the shared tile cache, asked before the network and filled after.
    bool TakeFromCache(TileJob& job);
    void DeliverFromCache(TileJob& job);
    void StartDeliveries();
    void EndDeliveries();
    void CancelDeliveries();
    void StageInCache(TileJob& job);
    void TakeNotModified(TileJob& job);
    void NoteCache(const TileJob& job, const std::string& what);
    void CacheFailed(TileJob& job, const std::string& problem);

    // FetchRunEnd.cpp: what becomes of a finished transfer.
    void HandleFinishedTransfer(CURLMsg& message);
    void JudgeFinishedTransfer(TileJob& job, const TransferFacts& facts,
                               std::optional<std::chrono::seconds> retryAfter);
    void CloseDrainedTransfers(bool wait);
    bool HandlePlannedStop(TileJob& job, const TransferFacts& facts);
    void HandlePieceFinished(TileJob& job, RangeSplit& split, RangeSplit::Piece& piece,
                             const HandleReport& report);
    void AbandonSplit(TileJob& job);
    void FinishSplitIfDone(TileJob& job);
    void EndMainTransfer(TileJob& job);
    void FailSplitTile(TileJob& job, TransferVerdict verdict);
    void ScheduleRetry(TileJob& job, const TransferVerdict& verdict,
                       std::optional<std::chrono::seconds> retryAfter,
                       const TransferSettings& settings);
    void TransferSucceeded(TileJob& job);
    void TransferFailed(TileJob& job, bool fileMade, TransferVerdict verdict);

    FetchState& s;
    FetchHost& host;
    FetchEvents& events;
    std::size_t nextJob = 0;
    // The disk writes of every download, off the network thread; it outlives every transfer.
    // A download's last block written wakes the transfer loop, which closes it.
    DiskWriter writer{DiskWriter::DefaultQueueLimit,
                      [multi = s.m_multi] { curl_multi_wakeup(multi); }};
    // Whole bodies whose last blocks the writer thread is still putting in their files: their
    // connections serve the next tiles meanwhile, and they are judged once the writes are in.
    struct ClosingTransfer {
        TileJob* job;
        HandleReport report;
        TransferSettings settings;
    };
    std::vector<ClosingTransfer> closing; // in the order their bodies ended
    std::vector<TileJob*> inFlight;       // in job order
    std::vector<Waiting> waiting;         // soonest first
    SplitSet splits;
    WorkerSlots workers;
    bool canceled = false;
    bool underway = false; // host.TransfersUnderway() was called
    Clock::time_point lastProgress = Clock::now();
    std::unique_ptr<FetchPresence> presence; // held while the fetch runs
    // Tiles the cache gives, checked (their digests read) and put in place on threads of their
    // own, a few at once, so that the first conversions do not wait for the last tile's check.
    // A delivering thread alone touches its job's cache claim until its result is taken.
    struct Delivery {
        TileJob* job;
        std::future<std::optional<std::string>> done;
    };
    std::deque<TileJob*> toDeliver;
    std::vector<Delivery> delivering;
};

} // namespace download
