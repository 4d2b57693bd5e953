#pragma once
// The transfers of one fetch, from the first five transfers to the final texts: the transfer
// loop, the judging of finished transfers, the worker slots, cancel and the wait for the last
// workers. The dialog owns all state; the engine works on it through references and asks the
// dialog for the rest through FetchHost. The GUI and the command line run this one engine.

#include "planning/TileJob.h"
#include "platform/Control.h"

#include <curl/curl.h>

#include <string>
#include <vector>

inline constexpr int MaxTransfers = 5;
inline constexpr int MaxWorkers = 10;

// The dialog's members a fetch works on, under the dialog's own names.
struct FetchState {
    std::vector<TileJob>& m_jobs;
    CURLM*& m_multi;
    int& m_mapsToFetch;
    int& m_mapsDownloaded;
    int& m_mapsExisting;
    int& m_runningWorkers;
    int& m_queuedWorkers;
    int& m_mapsProcessed;
    platform::ProgressControl*& m_downloadProgress;
    platform::ProgressControl*& m_processProgress;
};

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
    // could be started for it.
    virtual bool AddTransfer(CURLM* multi, TileJob& job) = 0;
    virtual void SetStatusText(int controlId, const std::string& text) = 0;
    virtual void ShowPlannedCount() = 0;
    // Starts the job's post-processing worker; false when no thread could be started.
    virtual bool StartWorker(TileJob& job) = 0;
    // The fetch's 500 ms timer (id 1), which drives the megabyte counter.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    // The window that workers report to.
    virtual platform::WindowHandle NotifyWindow() const = 0;
};

enum class FetchEnd { Completed, Canceled };

// Runs the fetch from its timer start to its two final texts (lines 1016 and 1024), once the
// jobs are planned and m_multi exists. Returns how the transfers ended.
FetchEnd RunFetchTransfers(FetchState& state, FetchHost& host);

// The pump every fetch runs on the UI thread: takes messages until the queue is empty
// (returns 0) or a quit request is taken (returns 1, the request consumed, the rest left
// queued). A worker's WM_WORKER_DONE is counted and shown here and goes no further.
int PumpFetchMessages(FetchState& state, FetchHost& host);

// Counts one worker's report: one fewer running, one more processed, its text and bar step.
// The fetch's pump calls it; so must the dialog when another loop (a modal box opened during
// the fetch) dispatches the report to it, or the fetch would wait for that worker for ever.
void CountWorkerDone(FetchState& state, FetchHost& host);
