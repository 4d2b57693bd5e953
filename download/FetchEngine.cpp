#include "download/FetchEngine.h"

#include "download/CurlHandles.h"
#include "download/StatusTexts.h"
#include "platform/Dialog.h"
#include "platform/MessageQueue.h"
#include "resources/Resources.h"

#include <chrono>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

// The longest the UI thread stays away from its window while transfers or workers run.
constexpr auto MaxWait = 100ms;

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

class FetchRun {
public:
    FetchRun(FetchState& state, FetchHost& host) : s(state), host(host) {}

    FetchEnd Run();

private:
    bool RunTransferLoop();
    void StartTransfers();
    void HandleFinishedTransfer(CURLMsg& message);
    bool CloseFile(TileJob& job);
    void TransferSucceeded(TileJob& job);
    void TransferFailed(TileJob& job, bool fileMade);
    void StartWorker(TileJob& job);
    void FillWorkerSlots(bool pumpFirst);
    TileJob* FirstWaitingJob();
    void Pump();
    void CancelTransfers();
    void WaitForWorkers();

    FetchState& s;
    FetchHost& host;
    std::size_t nextJob = 0;
    int inFlight = 0;
    bool canceled = false;
};

FetchEnd FetchRun::Run() {
    host.StartTimer();
    StartTransfers();
    host.SetStatusText(resources::IDC_PHASE, TotalMbDownloadedLabel);

    std::string finalText;
    {
        WakeOnPost wake(s.m_multi);
        RunTransferLoop();
    }
    if (canceled) {
        CancelTransfers();
        finalText = CanceledText(s.m_mapsDownloaded);
        s.m_downloadProgress->SetPos(0);
        s.m_processProgress->SetRange(0, 0);
        s.m_processProgress->SetPos(0);
        host.StopTimer();
    } else {
        finalText = FinalText(s.m_mapsDownloaded, s.m_mapsToFetch, s.m_mapsExisting);
    }
    WaitForWorkers();
    host.StopTimer();
    host.SetStatusText(resources::IDC_DOWNLOAD_STATUS, finalText);
    host.SetStatusText(resources::IDC_PROCESS_STATUS, ProcessingCompleteText(s.m_mapsProcessed));
    return canceled ? FetchEnd::Canceled : FetchEnd::Completed;
}

// Tops the transfers up to MaxTransfers. A job that gets no transfer (its file cannot be
// opened) fails at once and the next one takes its slot.
void FetchRun::StartTransfers() {
    while (inFlight < MaxTransfers && nextJob < s.m_jobs.size()) {
        TileJob& job = s.m_jobs[nextJob++];
        if (host.AddTransfer(s.m_multi, job))
            ++inFlight;
        else
            TransferFailed(job, false);
    }
}

bool FetchRun::RunTransferLoop() {
    int running = -1; // so that the loop runs at least once
    while (running != 0) {
        if (canceled)
            return false;
        curl_multi_perform(s.m_multi, &running);
        if (running != 0) {
            // Bounded, so the window is served while a large tile is still arriving; libcurl
            // shortens the wait further when one of its own time-outs falls due first.
            if (curl_multi_poll(s.m_multi, nullptr, 0, static_cast<int>(MaxWait.count()),
                                nullptr) != CURLM_OK)
                platform::ShowLastError("select");
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(s.m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            HandleFinishedTransfer(*message);
            const int before = inFlight;
            StartTransfers();
            running += inFlight - before; // the loop goes on for the transfers just added
            FillWorkerSlots(true);
            Pump();
            if (canceled)
                break;
        }
        Pump();
        FillWorkerSlots(false);
    }
    return !canceled;
}

void FetchRun::HandleFinishedTransfer(CURLMsg& message) {
    CURL* handle = message.easy_handle;
    const CURLcode result = message.data.result;
    TileJob* job = nullptr;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, &job);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(s.m_multi, handle);
    const EasyHandle owned(handle);
    --inFlight;

    // Only a 2xx body is a tile; error pages, redirects not followed and cut transfers are not.
    // A file that cannot be flushed to disk is not a tile either.
    const bool closed = CloseFile(*job);
    if (result == CURLE_OK && status >= 200 && status <= 299 && closed)
        TransferSucceeded(*job);
    else
        TransferFailed(*job, true);
}

bool FetchRun::CloseFile(TileJob& job) {
    if (!job.file)
        return true;
    const bool closed = std::fclose(job.file) == 0;
    job.file = nullptr;
    return closed;
}

void FetchRun::TransferSucceeded(TileJob& job) {
    s.m_downloadProgress->SetRange(0, static_cast<std::uint16_t>(s.m_mapsToFetch));
    s.m_processProgress->SetRange(0, static_cast<std::uint16_t>(s.m_mapsToFetch));
    ++s.m_mapsDownloaded;
    host.SetStatusText(resources::IDC_DOWNLOAD_STATUS,
                       DownloadedMapText(s.m_mapsDownloaded, s.m_mapsToFetch));
    s.m_downloadProgress->StepIt();

    job.finished = true;
    job.downloaded = true;
    job.processed.store(false, std::memory_order_release);
    job.workerRunning.store(false, std::memory_order_release);
    job.inTransfer = false;
    job.notifyWindow = host.NotifyWindow();
    if (s.m_runningWorkers >= MaxWorkers)
        ++s.m_queuedWorkers;
    else
        StartWorker(job);
}

void FetchRun::TransferFailed(TileJob& job, bool fileMade) {
    CloseFile(job);
    if (fileMade && std::remove(job.fileName.c_str()) != 0)
        platform::ShowLastError("DeleteFile");
    job.finished = true;
    job.inTransfer = false;
    --s.m_mapsToFetch;
    host.ShowPlannedCount();
}

void FetchRun::StartWorker(TileJob& job) {
    job.workerRunning.store(true, std::memory_order_release);
    if (host.StartWorker(job)) {
        ++s.m_runningWorkers;
        return;
    }
    // No thread, so no message will ever come for it: counted as never processed, and never
    // picked again, so the final wait still ends.
    job.processed.store(true, std::memory_order_release);
    job.workerRunning.store(false, std::memory_order_release);
    std::remove(job.fileName.c_str());
}

TileJob* FetchRun::FirstWaitingJob() {
    for (TileJob& job : s.m_jobs)
        if (job.WaitsForWorker())
            return &job;
    return nullptr;
}

void FetchRun::FillWorkerSlots(bool pumpFirst) {
    while (s.m_runningWorkers < MaxWorkers && s.m_queuedWorkers > 0) {
        if (pumpFirst)
            Pump();
        TileJob* job = FirstWaitingJob();
        --s.m_queuedWorkers;
        if (job)
            StartWorker(*job);
    }
}

void FetchRun::Pump() {
    if (host.PumpMessages() == 1)
        canceled = true;
}

void FetchRun::CancelTransfers() {
    for (TileJob& job : s.m_jobs) {
        if (!job.inTransfer)
            continue;
        CloseFile(job);
        std::remove(job.fileName.c_str());
        curl_multi_remove_handle(s.m_multi, job.easyHandle);
        const EasyHandle owned(job.easyHandle);
    }
}

void FetchRun::WaitForWorkers() {
    platform::SetCursor(platform::Cursor::Wait);
    while (s.m_runningWorkers > 0) {
        host.PumpMessages(); // a quit request here is dropped: the workers still report
        if (s.m_runningWorkers < MaxWorkers && s.m_queuedWorkers > 0) {
            TileJob* job = FirstWaitingJob();
            --s.m_queuedWorkers;
            if (job)
                StartWorker(*job);
        }
        // Sleep until a worker reports (or the window needs serving), not in a busy loop.
        if (s.m_runningWorkers > 0)
            platform::WaitMessage(MaxWait);
    }
    platform::SetCursor(platform::Cursor::Arrow);
}

} // namespace

FetchEnd RunFetchTransfers(FetchState& state, FetchHost& host) {
    return FetchRun(state, host).Run();
}

int PumpFetchMessages(FetchState& state, FetchHost& host) {
    platform::Message message;
    while (platform::PeekMessage(message)) {
        if (message.message == platform::WM_QUIT)
            return 1;
        if (message.message == WM_WORKER_DONE) {
            CountWorkerDone(state, host);
            continue;
        }
        platform::DispatchMessage(message);
    }
    return 0;
}

void CountWorkerDone(FetchState& state, FetchHost& host) {
    --state.m_runningWorkers;
    ++state.m_mapsProcessed;
    host.SetStatusText(resources::IDC_PROCESS_STATUS,
                       ProcessedMapText(state.m_mapsProcessed, state.m_mapsToFetch));
    state.m_processProgress->StepIt();
}
