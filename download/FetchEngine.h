#pragma once
// The transfers of one fetch, from the first five transfers to the fetch's outcome: the
// transfer loop, the judging of finished transfers, the worker slots, cancel and the wait for
// the last workers. The dialog owns the state; the engine asks the dialog for what it needs
// through FetchHost and tells what happens through FetchEvents. The window and the command
// line run this one engine.

#include "download/FetchEvents.h"
#include "download/FetchState.h"
#include "download/Transfer.h"
#include "platform/Message.h"

#include <curl/curl.h>

inline constexpr int MaxTransfers = 5;
inline constexpr int MaxWorkers = 10;

// What the engine needs of the dialog. Every call comes on the UI thread, from inside
// RunFetchTransfers (which the dialog calls from OnFetch on that thread); none may start a
// second fetch.
class FetchHost {
public:
    virtual ~FetchHost() = default;
    // The dialog's message pump: serves the queue until it is empty and returns 0, or returns 1
    // at once when it has taken a quit request (the Cancel button). PumpFetchMessages below is
    // the body the dialog's pump is expected to run.
    virtual int PumpMessages() = 0;
    // Sets up the job's transfer with the dialog's current settings; false when no transfer
    // could be started for it (errno tells why, 0 when libcurl refused).
    virtual bool AddTransfer(CURLM* multi, TileJob& job) = 0;
    // The settings the transfers run with, for the reasons of failed ones.
    virtual TransferSettings Settings() const = 0;
    // Starts the job's post-processing worker; false when no thread could be started.
    virtual bool StartWorker(TileJob& job) = 0;
    // The fetch's 500 ms timer (id 1), which drives the megabyte counter.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    // The window that workers report to.
    virtual platform::WindowHandle NotifyWindow() const = 0;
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
