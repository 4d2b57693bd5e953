#include "mosaic/OnlyBox.h"

#include "mosaic/GdalSupport.h"
#include "mosaic/OnlyBoxRanges.h"
#include "mosaic/OnlyBoxTile.h"
#include "mosaic/OnlyBoxTransfer.h"
#include "mosaic/OnlyBoxTrust.h"
#include "platform/CertificateStore.h"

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

// GDAL's settings for the transfers of this call, put back after. Process-wide: the reads run
// on worker threads; nothing else reads the network through GDAL meanwhile.
class ScopedConfig {
public:
    ~ScopedConfig() {
        for (auto it = m_previous.rbegin(); it != m_previous.rend(); ++it)
            CPLSetConfigOption(it->first.c_str(),
                               it->second.empty() ? nullptr : it->second.c_str());
    }
    void Set(const char* key, const std::string& value) {
        const char* previous = CPLGetConfigOption(key, nullptr);
        m_previous.emplace_back(key, previous ? previous : "");
        CPLSetConfigOption(key, value.c_str());
    }

private:
    std::vector<std::pair<std::string, std::string>> m_previous;
};

void Configure(ScopedConfig& config, const RemoteSettings& settings, const GatheredTrust& trust) {
    // Always set, both names (GDAL prefers the second for https): an empty proxy tells libcurl
    // to use none, where an unset one would let it take the environment's.
    config.Set("GDAL_HTTP_PROXY", settings.proxy);
    config.Set("GDAL_HTTPS_PROXY", settings.proxy);
    // GDAL's requests read either name, as versions differ; the gathered authorities also
    // stand in for the environment's, which GDAL would read first.
    if (!trust.bundle.empty()) {
        for (const char* key : {"GDAL_CURL_CA_BUNDLE", "CURL_CA_BUNDLE", "SSL_CERT_FILE"})
            config.Set(key, trust.bundle.string());
    } else if (!settings.caFile.empty()) {
        config.Set("CURL_CA_BUNDLE", settings.caFile);
        config.Set("SSL_CERT_FILE", settings.caFile);
    }
    if (!settings.cookieFile.empty())
        config.Set("GDAL_HTTP_COOKIEFILE", settings.cookieFile);
    if (!settings.userAgent.empty())
        config.Set("GDAL_HTTP_USERAGENT", settings.userAgent);
    // A stalled transfer fails; a slow but moving one never does.
    config.Set("GDAL_HTTP_LOW_SPEED_LIMIT", "1");
    config.Set("GDAL_HTTP_LOW_SPEED_TIME", std::to_string(settings.stallSeconds));
    config.Set("GDAL_HTTP_CONNECTTIMEOUT", "30");
    // A failure of the moment is tried again here, the tile's reads from its start, with the
    // fetch's own back-off; GDAL trying too would multiply the attempts.
    config.Set("GDAL_HTTP_MAX_RETRY", "0");
}

// The extra authority GDAL's requests would trust beside the system's: the fetch's, else the
// environment's.
std::string ExtraAuthority(const RemoteSettings& settings) {
    if (!settings.caFile.empty())
        return settings.caFile;
    for (const char* key : {"GDAL_CURL_CA_BUNDLE", "CURL_CA_BUNDLE", "SSL_CERT_FILE"})
        if (const char* file = CPLGetConfigOption(key, nullptr); file && *file)
            return file;
    return {};
}

// The temporary folder, made for the call and removed with everything in it after.
class TemporaryFolder {
public:
    explicit TemporaryFolder(fs::path path) : m_path(std::move(path)) {
        std::error_code ec;
        fs::create_directories(m_path, ec);
    }
    ~TemporaryFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Reads take the first nine tenths of the bar, the raster of the box the rest.
constexpr double ReadShare = 0.9;

// Every tile read side by side, one connection each, never more than a fetch's five; the
// caller's thread tells each tile's end, moves the bar and takes Cancel. The tiles' outcomes go
// to `result`, their pieces to `piecesOf`, by tile. True when cancelled.
bool ReadAllTiles(const MosaicOptions& options, const std::vector<planning::PlannedTile>& tiles,
                  const RemoteSettings& settings, const MosaicProgress& progress,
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
                                                     settings, folder, keepGoing, pieces);
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    piecesOf[i] = std::move(pieces);
                    ended.push_back(std::move(outcome));
                }
                tileDone.notify_one();
            }
            RangedFile::EndThread();
        });
    const std::int64_t receivedBefore = BytesReceivedSoFar();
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
        if (progress && !progress(done))
            cancelled = true;
        const auto now = std::chrono::steady_clock::now();
        if (received && (now - lastTold >= std::chrono::milliseconds(250) || !told.empty())) {
            lastTold = now;
            received(BytesReceivedSoFar() - receivedBefore);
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
                tiles[static_cast<std::size_t>(tile.index)].resultPath);
}

} // namespace

OnlyBoxResult BuildOnlyBoxMosaic(const MosaicOptions& options,
                                 const std::vector<planning::PlannedTile>& tiles,
                                 const RemoteSettings& settings, const MosaicProgress& progress,
                                 const std::function<void(const RemoteTileOutcome&)>& tileEnded,
                                 const std::function<void(std::int64_t)>& received) {
    OnlyBoxResult result;
    result.mosaic.reason = CheckMosaicOutput(options.output);
    if (!result.mosaic.reason.empty())
        return result;
    RegisterDrivers();
    const TemporaryFolder folder(settings.temporaryFolder);
    const GatheredTrust trust =
        GatherTrust(platform::SystemCertificateFolder(), ExtraAuthority(settings), folder.Path());
    ScopedConfig config;
    Configure(config, settings, trust);
    UseCertificateFolder(trust.emptyFolder);
    std::vector<std::vector<fs::path>> piecesOf(tiles.size());
    const bool cancelled = ReadAllTiles(options, tiles, settings, progress, tileEnded, received,
                                        folder.Path(), result, piecesOf);
    UseCertificateFolder({});
    ComposeFromPieces(options, tiles, progress, piecesOf, cancelled, result);
    return result;
}

} // namespace mosaic
