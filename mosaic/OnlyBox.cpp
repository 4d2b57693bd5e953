#include "mosaic/OnlyBox.h"

#include "mosaic/GdalSupport.h"
#include "mosaic/OnlyBoxTile.h"
#include "platform/FileLock.h"
#include "platform/TemporaryName.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace mosaic_detail;

namespace mosaic {

namespace {

using Result = RemoteTileOutcome::Result;

constexpr const char* kHiddenPrefix = ".kestrune-box-";

// The hidden folder of one call, in the output directory, made for the call and removed with
// everything in it after. A lock the kernel holds on "<folder>.lock" beside it says that its run
// still lives, so a folder that a killed run left (kill -9, a crash, a power cut) is known as
// such and removed by the next call, and never one of a run going on in the same directory.
class HiddenFolder {
public:
    explicit HiddenFolder(const fs::path& workFolder)
        : m_path(workFolder / (kHiddenPrefix + platform::UniqueSuffix())) {
        RemoveLeftOvers(workFolder);
        // The lock first: a folder is never seen without its lock held.
        if (m_lock.TryTake(m_path.string() + ".lock") != platform::LockResult::Taken)
            return;
        std::error_code ec;
        fs::create_directories(m_path, ec);
    }
    ~HiddenFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
        m_lock.RemoveAndRelease();
    }
    HiddenFolder(const HiddenFolder&) = delete;
    HiddenFolder& operator=(const HiddenFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    // Every hidden folder (and lone lock) of a run that is gone.
    static void RemoveLeftOvers(const fs::path& workFolder) {
        std::error_code ec;
        std::vector<fs::path> found;
        for (fs::directory_iterator it(workFolder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind(kHiddenPrefix, 0) == 0)
                found.push_back(it->path());
        for (const fs::path& path : found) {
            const bool isLock = path.extension() == ".lock";
            if (isLock && fs::exists(fs::path(path).replace_extension(), ec))
                continue; // taken with its folder
            const fs::path folder = isLock ? fs::path(path).replace_extension() : path;
            platform::FileLock lock;
            if (lock.TryTake(folder.string() + ".lock") != platform::LockResult::Taken)
                continue; // its run goes on
            fs::remove_all(folder, ec);
            lock.RemoveAndRelease();
        }
    }

    fs::path m_path;
    platform::FileLock m_lock;
};

// Reads take the first nine tenths of the bar, the raster of the box the rest.
constexpr double ReadShare = 0.9;

// Every tile read side by side, one connection each, never more than a fetch's five; the
// caller's thread tells each tile's end, moves the bar and takes Cancel. The tiles' outcomes go
// to `result`, their pieces to `piecesOf`, by tile. True when cancelled.
bool ReadAllTiles(const MosaicOptions& options, const std::vector<planning::PlannedTile>& tiles,
                  RangeSource& source, const MosaicProgress& progress,
                  const std::function<void(const RemoteTileOutcome&)>& tileEnded,
                  const std::function<void(std::int64_t)>& received, const fs::path& folder,
                  OnlyBoxResult& result, std::vector<std::vector<fs::path>>& piecesOf) {
    constexpr std::size_t MaxConnections = 5;
    std::atomic<bool> cancelled{false};
    const std::function<bool()> keepGoing = [&cancelled] { return !cancelled.load(); };
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable tileDone;     // woken at each tile's end, so that none waits for a tick
    std::vector<RemoteTileOutcome> ended; // by the workers, not yet told
    std::vector<std::thread> workers;
    const std::size_t tileReaders = std::min(MaxConnections, tiles.size());
    // Fewer tiles than connections: each tile's cells come in bands, side by side.
    const int bands = tileReaders == 0 ? 1 : static_cast<int>(MaxConnections / tileReaders);
    for (std::size_t w = 0; w < tileReaders; ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < tiles.size();) {
                std::vector<fs::path> pieces;
                RemoteTileOutcome outcome = ReadTile(options, tiles[i], static_cast<int>(i), bands,
                                                     source, folder, keepGoing, pieces);
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    piecesOf[i] = std::move(pieces);
                    ended.push_back(std::move(outcome));
                }
                tileDone.notify_one();
            }
        });
    const std::int64_t receivedBefore = source.Received();
    auto lastTold = std::chrono::steady_clock::time_point{};
    while (result.tiles.size() < tiles.size()) {
        std::vector<RemoteTileOutcome> told;
        {
            // The bar and Cancel are looked at every 20 ms meanwhile.
            std::unique_lock<std::mutex> lock(mutex);
            tileDone.wait_for(lock, std::chrono::milliseconds(20), [&] { return !ended.empty(); });
            told.swap(ended);
        }
        for (RemoteTileOutcome& outcome : told) {
            if (tileEnded)
                tileEnded(outcome);
            result.tiles.push_back(std::move(outcome));
        }
        const double done = ReadShare * static_cast<double>(result.tiles.size()) /
                            static_cast<double>(tiles.size());
        if (progress && !progress(done) && !cancelled) {
            cancelled = true;
            source.Cancel();
        }
        const auto now = std::chrono::steady_clock::now();
        if (received && (now - lastTold >= std::chrono::milliseconds(250) || !told.empty())) {
            lastTold = now;
            received(source.Received() - receivedBefore);
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    return cancelled.load();
}

// The raster of the box from the pieces read, unless a tile was cancelled.
void ComposeFromPieces(const MosaicOptions& options,
                       const std::vector<planning::PlannedTile>& tiles,
                       const MosaicProgress& progress,
                       const std::vector<std::vector<fs::path>>& piecesOf, bool cancelled,
                       OnlyBoxResult& result) {
    std::sort(result.tiles.begin(), result.tiles.end(),
              [](const auto& a, const auto& b) { return a.index < b.index; });
    bool anyCancelled = cancelled;
    MosaicOptions pieces = options;
    pieces.tiles.clear();
    for (const RemoteTileOutcome& tile : result.tiles) {
        anyCancelled = anyCancelled || tile.result == Result::Cancelled;
        // In plan order, so that where tiles overlap the same one wins as with whole tiles.
        for (const fs::path& piece : piecesOf[static_cast<std::size_t>(tile.index)])
            pieces.tiles.push_back(piece);
    }
    if (anyCancelled) {
        result.mosaic.status = MosaicResult::Status::Cancelled;
        result.mosaic.reason.clear();
        return;
    }
    result.mosaic = BuildMosaic(pieces, [&](double fraction) {
        return !progress || progress(ReadShare + (1.0 - ReadShare) * fraction);
    });
    // The pieces stand for tiles: those the box needed and could not get are the missing ones.
    result.mosaic.missingTiles.clear();
    for (const RemoteTileOutcome& tile : result.tiles)
        if (tile.result != Result::Read)
            result.mosaic.missingTiles.push_back(
                platform::PathFromUtf8(tiles[static_cast<std::size_t>(tile.index)].resultPath));
}

} // namespace

OnlyBoxResult BuildOnlyBoxMosaic(const MosaicOptions& options,
                                 const std::vector<planning::PlannedTile>& tiles,
                                 RangeSource& source, const fs::path& workFolder,
                                 const MosaicProgress& progress,
                                 const std::function<void(const RemoteTileOutcome&)>& tileEnded,
                                 const std::function<void(std::int64_t)>& received) {
    OnlyBoxResult result;
    result.mosaic.reason = CheckMosaicOutput(options.output);
    if (!result.mosaic.reason.empty())
        return result;
    RegisterDrivers();
    const HiddenFolder folder(workFolder);
    std::vector<std::vector<fs::path>> piecesOf(tiles.size());
    const bool cancelled = ReadAllTiles(options, tiles, source, progress, tileEnded, received,
                                        folder.Path(), result, piecesOf);
    ComposeFromPieces(options, tiles, progress, piecesOf, cancelled, result);
    return result;
}

} // namespace mosaic
