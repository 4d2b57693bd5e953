#pragma once
// A stand-in for the main dialog around the download engine, with fake post-processing
// workers that do what a real one does at its end (note the file, delete it, report, mark the
// job, post WM_WORKER_DONE), optionally held back by a gate.

#include "download/FetchEngine.h"
#include "download/FetchSession.h"
#include "download/StatusTexts.h"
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

using namespace download;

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
        m_threads.emplace_back([this, &job] { Run(job.worker); });
    }

    // The download each worker found, by file name.
    std::map<std::string, std::string> Seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    // The digest each worker was told the download must have, by file name.
    std::map<std::string, std::string> Digests() {
        std::lock_guard lock(m_mutex);
        return m_digests;
    }
    int MostRunning() {
        std::lock_guard lock(m_mutex);
        return m_mostRunning;
    }
    // A worker that finds this content reports a failure with this reason.
    void FailOn(std::string content, std::string reason) {
        m_failContent = std::move(content);
        m_failReason = std::move(reason);
    }

private:
    void Run(WorkerJob& job) {
        std::string content = ReadFile(job.plan.fileName);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
        m_seen[job.plan.fileName] = content;
        m_digests[job.plan.fileName] = job.expectedDigest;
        --m_running;
        lock.unlock();
        std::filesystem::remove(job.plan.fileName);
        job.report.succeeded = m_failContent.empty() || content != m_failContent;
        if (!job.report.succeeded)
            job.report.reason = m_failReason;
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
    std::map<std::string, std::string> m_digests;
    std::vector<std::thread> m_threads;
    std::string m_failContent, m_failReason;
};

// A stand-in for the main dialog around the download engine: the fetch's state, a window for
// the workers' messages and the timer, the engine's events written down, and fake workers.
class FakeDialog : public platform::Dialog,
                   public FetchHost,
                   public FetchEvents,
                   public FetchState {
public:
    FakeDialog() : platform::Dialog(resources::MainDialogTemplate()) { Create(); }

    TileJob& AddJob(const std::string& url, const std::string& fileName, DataType type,
                    const std::string& resultPath = "") {
        planning::PlannedTile tile;
        tile.resultPath = resultPath;
        tile.index = static_cast<int>(m_jobs.size());
        tile.code = fileName;
        tile.url = url;
        tile.fileName = fileName;
        tile.dataType = type;
        tile.estimate = EstimatedBytes(type);
        ++m_mapsToFetch;
        return m_jobs.emplace_back(tile);
    }

    FetchOutcome Fetch() {
        FetchSession session;
        m_multi = session.Multi();
        outcome = RunFetchTransfers(*this, *this, *this);
        m_multi = nullptr;
        return outcome;
    }

    // The two final texts, as the window would show them.
    std::string FinalDownload() const { return FinalDownloadText(*this, outcome); }
    std::string FinalProcess() const { return FinalProcessText(*this, outcome); }

    // FetchHost
    TransferSettings Settings() const override { return settings; }
    bool StartWorker(TileJob& job) override {
        // Lowest index first: no job before this one may still be waiting.
        for (const TileJob& other : m_jobs) {
            if (&other == &job)
                break;
            EXPECT_FALSE(other.WaitsForWorker())
                << job.plan.fileName << " started before " << other.plan.fileName;
        }
        mostQueued = std::max(mostQueued, m_queuedWorkers);
        if (refuseWorkerFor == job.plan.fileName)
            return false;
        workers.Start(job);
        return true;
    }
    void StartTimer() override { SetTimer(1, 500); }
    void StopTimer() override { KillTimer(1); }
    platform::WindowHandle NotifyWindow() const override { return GetSafeHwnd(); }

    // FetchEvents, written down as "<event> <file name> [<outcome>]".
    void OnTransferStarted(const TileJob& job) override {
        events.push_back("started " + job.plan.fileName);
        if (onTransferStarted)
            onTransferStarted(job);
    }
    void OnTransferEnded(const TileJob& job) override {
        events.push_back("transfer " + job.plan.fileName + " " +
                         (job.transfer.downloaded ? "downloaded" : OutcomeKey(job.outcome)));
        if (onTransferEnded)
            onTransferEnded(job);
    }
    void OnTransferRetrying(const TileJob& job, int seconds, const std::string& reason) override {
        events.push_back("retrying " + job.plan.fileName + " in " + std::to_string(seconds) +
                         " s (" + reason + ")");
    }
    void OnWorkerEnded(const TileJob& job) override {
        events.push_back("worker " + job.plan.fileName + " " + OutcomeKey(job.outcome));
    }

    TransferSettings settings;
    FakeWorkers workers;
    FetchOutcome outcome;
    std::vector<std::string> events;
    std::function<void()> onTick;
    std::function<void(const TileJob&)> onTransferEnded;
    std::function<void(const TileJob&)> onTransferStarted;
    std::string refuseWorkerFor;
    int mostQueued = 0;

protected:
    void OnTimer(unsigned id) override {
        (void)id;
        if (onTick)
            onTick();
    }
};

// A sandbox for the working directory, the headless back end and the HTTPS test server, whose
// files live in www/ and state in server/ of the sandbox; downloads land in the sandbox itself.
class FetchTest : public ::testing::Test {
protected:
    FetchTest() : server(sandbox.MakeDirectory("www"), sandbox.Root() / "server") {
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        dlg.settings.caFile = server.CaFile().string();
        // Retries come after milliseconds, not seconds; a test of the waits sets its own.
        dlg.settings.retryDelay = std::chrono::milliseconds(10);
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
