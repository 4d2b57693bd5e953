#pragma once
// A stand-in for the main dialog around the download engine: the fetch's state under the
// dialog's names, the real headless controls of the main window's template, and fake
// post-processing workers that do what a real one does at its end (note the file, delete it,
// mark the job, post WM_WORKER_DONE), optionally held back by a gate.

#include "download/FetchEngine.h"
#include "download/FetchSession.h"
#include "download/Transfer.h"
#include "platform/Dialog.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "resources/Templates.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/servers/TestServers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace download_testing {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Threads that stand in for ProcessTileThread.
class FakeWorkers {
public:
    ~FakeWorkers() {
        Open();
        for (std::thread& worker : m_threads)
            worker.join();
    }

    // While closed, started workers wait before they finish.
    void Close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

    void Start(TileJob& job) {
        {
            std::lock_guard lock(m_mutex);
            ++m_running;
            m_mostRunning = std::max(m_mostRunning, m_running);
        }
        m_threads.emplace_back([this, &job] { Run(job); });
    }

    // The download each worker found, by file name.
    std::map<std::string, std::string> Seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    int MostRunning() {
        std::lock_guard lock(m_mutex);
        return m_mostRunning;
    }

private:
    void Run(TileJob& job) {
        std::string content = ReadFile(job.fileName);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
        m_seen[job.fileName] = std::move(content);
        --m_running;
        lock.unlock();
        std::filesystem::remove(job.fileName);
        job.processed.store(true, std::memory_order_release);
        job.workerRunning.store(false, std::memory_order_release);
        platform::PostMessage(job.notifyWindow, WM_WORKER_DONE, 0, 0);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_running = 0;
    int m_mostRunning = 0;
    std::map<std::string, std::string> m_seen;
    std::vector<std::thread> m_threads;
};

class FakeDialog : public platform::Dialog, public FetchHost {
public:
    FakeDialog() : platform::Dialog(resources::MainDialogTemplate()) {
        Create();
        m_downloadProgress = GetProgressItem(resources::IDC_DOWNLOAD_PROGRESS);
        m_processProgress = GetProgressItem(resources::IDC_PROCESS_PROGRESS);
    }

    TileJob& AddJob(const std::string& url, const std::string& fileName, DataType type) {
        TileJob job;
        job.url = url;
        job.fileName = fileName;
        job.dataType = type;
        job.bytesExpected = EstimatedBytes(type);
        m_jobs.push_back(job);
        ++m_mapsToFetch;
        return m_jobs.back();
    }

    // The bars as a fetch sets them up before its transfers, then the transfers.
    FetchEnd Fetch() {
        for (platform::ProgressControl* bar : {m_downloadProgress, m_processProgress}) {
            bar->SetStep(1);
            bar->SetRange(0, static_cast<std::uint16_t>(m_mapsToFetch));
            bar->SetPos(0);
        }
        FetchSession session;
        m_multi = session.Multi();
        const FetchEnd end = RunFetchTransfers(m_state, *this);
        m_multi = nullptr;
        return end;
    }

    std::string Text(int id) const { return GetDlgItemText(id); }

    // FetchHost
    int PumpMessages() override { return PumpFetchMessages(m_state, *this); }
    bool AddTransfer(CURLM* multi, TileJob& job) override {
        if (addTransferHook)
            addTransferHook(job);
        return ::AddTransfer(multi, job, settings);
    }
    void SetStatusText(int controlId, const std::string& text) override {
        SetDlgItemText(controlId, text);
        texts.emplace_back(controlId, text);
        if (onText)
            onText(controlId, text);
    }
    void ShowPlannedCount() override { ++plannedCountShown; }
    bool StartWorker(TileJob& job) override {
        // Lowest index first: no job before this one may still be waiting.
        for (const TileJob& other : m_jobs) {
            if (&other == &job)
                break;
            EXPECT_FALSE(other.WaitsForWorker())
                << job.fileName << " started before " << other.fileName;
        }
        mostQueued = std::max(mostQueued, m_queuedWorkers);
        if (refuseWorkerFor == job.fileName)
            return false;
        workers.Start(job);
        return true;
    }
    void StartTimer() override { SetTimer(1, 500); }
    void StopTimer() override { KillTimer(1); }
    platform::WindowHandle NotifyWindow() const override { return GetSafeHwnd(); }

    std::vector<TileJob> m_jobs;
    CURLM* m_multi = nullptr;
    int m_mapsToFetch = 0;
    int m_mapsDownloaded = 0;
    int m_mapsExisting = 0;
    int m_runningWorkers = 0;
    int m_queuedWorkers = 0;
    int m_mapsProcessed = 0;
    platform::ProgressControl* m_downloadProgress = nullptr;
    platform::ProgressControl* m_processProgress = nullptr;

    TransferSettings settings;
    FakeWorkers workers;
    std::vector<std::pair<int, std::string>> texts;
    std::function<void(int, const std::string&)> onText;
    std::function<void()> onTick;
    std::function<void(TileJob&)> addTransferHook;
    std::string refuseWorkerFor;
    int plannedCountShown = 0;
    int mostQueued = 0;

protected:
    void OnTimer(unsigned id) override {
        (void)id;
        if (onTick)
            onTick();
    }

private:
    FetchState m_state{
        m_jobs,           m_multi,         m_mapsToFetch,   m_mapsDownloaded,   m_mapsExisting,
        m_runningWorkers, m_queuedWorkers, m_mapsProcessed, m_downloadProgress, m_processProgress};
};

// A sandbox for the working directory, the headless back end and the HTTPS test server, whose
// files live in www/ and state in server/ of the sandbox; downloads land in the sandbox itself.
class FetchTest : public ::testing::Test {
protected:
    FetchTest() : server(sandbox.MakeDirectory("www"), sandbox.Root() / "server") {
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        dlg.settings.caFile = server.CaFile().string();
    }
    ~FetchTest() override { platform::SetBackend(nullptr); }

    // A file the server serves at "/<name>", with `size` bytes of its own.
    std::string Serve(const std::string& name, std::size_t size = 1000) {
        std::string content;
        for (std::size_t i = 0; i < size; ++i)
            content.push_back(static_cast<char>('a' + (i + name.size()) % 26));
        std::ofstream(sandbox.Root() / "www" / name, std::ios::binary) << content;
        return content;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : backend.Boxes())
            texts.push_back(box.title + ": " + box.text);
        return texts;
    }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    testing_support::HttpsTestServer server;
    FakeDialog dlg;
};

} // namespace download_testing
