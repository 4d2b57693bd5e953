#pragma once
// One remote tile file of a fetch. The job array never changes size while a fetch runs, so the
// transfer and the worker hold plain pointers to their job.

#include "planning/DataType.h"
#include "platform/Message.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

using CURL = void; // libcurl's own typedef for its easy handle outside the library

// Sent by a worker to the main dialog when it has finished with its job (both parameters 0).
inline constexpr unsigned WM_WORKER_DONE = platform::WM_USER + 100;

struct TileJob {
    std::string url;      // full HTTPS URL of the remote file
    std::string fileName; // local download file, relative to the working directory
    std::FILE* file = nullptr;
    std::int64_t bytesReceived = 0;
    std::int64_t bytesExpected = 0;
    bool finished = false;
    bool downloaded = false;
    // Written by the worker at its end, processed first, with release stores; read by the UI
    // thread's worker-slot scan with acquire loads, so a finished job never looks like a
    // waiting one.
    std::atomic<bool> processed{false};
    bool inTransfer = false;
    std::atomic<bool> workerRunning{false};
    CURL* easyHandle = nullptr;
    DataType dataType = Srtm1;
    platform::WindowHandle notifyWindow = platform::NoWindow;

    TileJob() = default;
    TileJob(const TileJob& other);
    TileJob& operator=(const TileJob& other);

    // Waiting for a worker: downloaded, and neither processed nor being processed.
    bool WaitsForWorker() const {
        return downloaded && !processed.load(std::memory_order_acquire) &&
               !workerRunning.load(std::memory_order_acquire);
    }
};
