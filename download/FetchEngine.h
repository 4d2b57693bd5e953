#pragma once
// The transfers of one fetch, from the first five transfers to the fetch's outcome. The front
// end owns the state; the engine asks it for what varies through FetchHost and tells what
// happens through FetchEvents. The window and the command line run this one engine.

#include "download/FetchEvents.h"
#include "download/FetchState.h"
#include "download/Transfer.h"
#include "download/WorkerSlots.h"
#include "platform/Message.h"

#include <string>

namespace download {

inline constexpr int MaxTransfers = 5;

// What varies between the front ends that run a fetch. Every call comes on the UI thread, from
// inside RunFetchTransfers; none may start a second fetch. The engine serves the window's
// messages and adds the transfers itself.
class FetchHost {
public:
    virtual ~FetchHost() = default;
    // The settings the transfers run with, read afresh for every transfer added, so a proxy
    // changed during the fetch applies from the next transfer on.
    virtual TransferSettings Settings() const = 0;
    // Starts the job's post-processing worker; false when no thread could be started.
    virtual bool StartWorker(TileJob& job) = 0;
    // The fetch's 500 ms timer (id 1), which drives the megabyte counter.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    // The window that workers report to.
    virtual platform::WindowHandle NotifyWindow() const = 0;
    // The shared tile cache the fetch asks before the network and fills after a kept tile;
    // null for none.
    virtual cache::TileCache* Cache() const { return nullptr; }
    // Why the cache asked for could not be opened (the fetch goes around it); empty when it was,
    // or none was asked for.
    virtual std::string CacheProblem() const { return {}; }
    // Called once, when the fetch's first transfers and its first tiles from the cache are under
    // way on their threads. Loading a library holds up the making of every new thread of the
    // process until it is done, so a load the workers will want starts best here.
    virtual void TransfersUnderway() {}
};

// Runs the fetch from its timer start to its end, once the jobs are planned and m_multi exists.
// Returns every tile's outcome (the same value OnFetchEnded carries).
FetchOutcome RunFetchTransfers(FetchState& state, FetchHost& host, FetchEvents& events);

// The pump every fetch runs on the UI thread: takes messages until the queue is empty
// (returns 0) or a quit request is taken (returns 1, the request consumed, the rest left
// queued). A worker's WM_WORKER_DONE is counted here and goes no further.
int PumpFetchMessages(FetchState& state, FetchEvents& events);

// Counts one worker's report: one fewer running, its outcome recorded and told. The fetch's
// pump calls it; so must the dialog when another loop (a modal box opened during the fetch)
// dispatches the report to it, or the fetch would wait for that worker for ever.
void CountWorkerDone(FetchState& state, FetchEvents& events);

} // namespace download
