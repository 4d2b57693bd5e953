#pragma once
// The post-processing worker: one thread per downloaded tile. It unpacks an archive or
// converts a GeoTIFF into the tile's result path, deletes the download, writes its report,
// marks the job processed (then not running, both with release stores) and posts
// WM_WORKER_DONE to the job's notifyWindow, exactly once, whatever went wrong.

#include "planning/TilePlan.h"
#include "platform/Message.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Sent by a worker to the main dialog when it has finished with its job (both parameters 0).
inline constexpr unsigned WM_WORKER_DONE = platform::WM_USER + 100;

// What a worker found, written before `processed` is stored, so whoever reads `processed`
// true (acquire) reads the whole report.
struct WorkerReport {
    bool succeeded = false;
    std::string reason;                   // why not, when it failed
    std::vector<std::string> resultPaths; // what it published, relative to the output directory
    double seconds = 0.0;
};

// One tile's post-processing. The plan and the content type are fixed before the worker starts
// and read only; the worker writes the report and the two flags, nothing else.
struct WorkerJob {
    explicit WorkerJob(const planning::PlannedTile& tile) : plan(tile) {}
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;

    const planning::PlannedTile& plan;
    // What the server said it sent; only explains a body that is not a tile.
    std::string contentType;
    // The digest the server stated of the whole file ("md5:<hex>"...; empty: none), which the
    // download must have before it is processed.
    std::string expectedDigest;
    // The verdict on the download's GeoTIFF blocks reached as its bytes arrived (GeoTiffStream.h):
    // the reason for its first damaged block, or none. Unset: the worker reads them from the file.
    std::optional<std::optional<std::string>> blocksVerdict;
    platform::WindowHandle notifyWindow = platform::NoWindow;
    // Run on the worker's thread before the download is used, and once the tile is made (told
    // whether it was), before the report is posted: the shared tile cache keeps its copy of the
    // download there, so that a copy costs the transfers nothing. Neither may throw.
    std::function<void()> beforeProcessing;
    std::function<void(bool succeeded)> afterProcessing;

    WorkerReport report;
    std::atomic<bool> processed{false};
    std::atomic<bool> workerRunning{false};

    // Waiting for a worker: neither processed nor being processed.
    bool Idle() const {
        return !processed.load(std::memory_order_acquire) &&
               !workerRunning.load(std::memory_order_acquire);
    }
};
static_assert(!std::is_copy_constructible_v<WorkerJob> && !std::is_move_constructible_v<WorkerJob>,
              "a worker thread holds its job by address");

// The files of a tile on disk, relative to its output directory: a
// tile folder's files, sorted, or the tile's one file. What a report lists for a tile, fetched
// now or before.
std::vector<std::string> TileFiles(const planning::PlannedTile& tile);

// Thread entry in the shape the dialog logic expects: the WorkerJob as an untyped pointer;
// returns 0. Paths are under the tile's output directory, which must not change while workers
// run.
unsigned ProcessTileThread(void* job);

// Runs ProcessTileThread for `job` on a detached thread. The caller sets workerRunning first
// (and clears it again when this returns false: no thread could be started, nothing ran).
[[nodiscard]] bool StartProcessTileThread(WorkerJob* job);

// What post-processing would make of the download `downloadPath` for `plan`, run on the
// calling thread: the same work as the worker's, without the deletion, flags or message.
// `blocksVerdict`, when set, is the verdict on a GeoTIFF download's blocks reached as it arrived.
WorkerReport ProcessDownload(const planning::PlannedTile& plan, const std::string& downloadPath,
                             const std::string& contentType,
                             const std::optional<std::optional<std::string>>& blocksVerdict = {});
