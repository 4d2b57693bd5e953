#include "mosaic/OnlyBox.h"

#include "mosaic/BoxWindow.h"
#include "mosaic/GdalSupport.h"
#include "planning/AreaShape.h"
#include "planning/CoverageRequest.h"

#include <cpl_http.h>
#include <cpl_json.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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

void Configure(ScopedConfig& config, const RemoteSettings& settings) {
    if (!settings.proxy.empty())
        config.Set("GDAL_HTTP_PROXY", settings.proxy);
    // GDAL's plain requests read the first name; /vsicurl/, in GDAL 3.6, only the second.
    if (!settings.caFile.empty()) {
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
    // The tiles are single files: no listing of their folders; the open reads the first bytes
    // at once, where a GeoTIFF keeps its header.
    config.Set("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    config.Set("GDAL_INGESTED_BYTES_AT_OPEN", "16384");
    // Ranges one after the other on one connection: never more than one to a host at a time.
    config.Set("GDAL_HTTP_MULTIRANGE", "SERIAL");
}

long HttpStatusIn(const std::string& message) {
    const std::size_t at = message.find("HTTP error code");
    if (at == std::string::npos)
        return 0;
    const std::size_t digit = message.find_first_of("0123456789", at);
    return digit == std::string::npos ? 0 : std::atol(message.c_str() + digit);
}

bool IsTransientStatus(long status) {
    for (long s : {408L, 429L, 500L, 502L, 503L, 504L})
        if (status == s)
            return true;
    return status == 0; // no answer at all: reset, cut, timed out
}

// One GET of `url` into `file`, with `range` ("" for the whole body).
struct Download {
    long status = 0;        // 200, 206, 404, ...; 0 when no answer came
    bool complete = false;  // the body arrived whole (or its range did)
    std::string error;      // why not, in curl's or GDAL's words
    std::int64_t bytes = 0; // body bytes received
    bool overLimit = false; // stopped at the size limit: no second try
};

struct WriteTarget {
    std::FILE* file = nullptr;
    std::int64_t limit = 0; // 0: none
    std::int64_t bytes = 0;
    bool overLimit = false;
    static size_t Write(void* data, size_t size, size_t count, void* self) {
        auto* target = static_cast<WriteTarget*>(self);
        if (target->limit > 0 &&
            target->bytes + static_cast<std::int64_t>(size * count) > target->limit) {
            target->overLimit = true;
            return 0; // ends the transfer
        }
        const size_t written = std::fwrite(data, size, count, target->file);
        target->bytes += static_cast<std::int64_t>(written * size);
        return written;
    }
};

struct CancelRelay {
    const std::function<bool()>* keepGoing;
    static int CPL_STDCALL Call(double, const char*, void* self) {
        return (*static_cast<CancelRelay*>(self)->keepGoing)() ? TRUE : FALSE;
    }
};

Download Get(const std::string& url, const fs::path& file, const std::string& range,
             const RemoteSettings& settings, const std::function<bool()>& keepGoing) {
    Download download;
    WriteTarget target{std::fopen(file.c_str(), "wb"), settings.sizeLimit};
    if (!target.file) {
        download.error = "cannot write " + file.string();
        return download;
    }
    CPLStringList options;
    if (!range.empty())
        options.AddNameValue("HEADERS", ("Range: bytes=" + range).c_str());
    CancelRelay relay{&keepGoing};
    CPLHTTPResult* result = CPLHTTPFetchEx(url.c_str(), options.List(), CancelRelay::Call, &relay,
                                           WriteTarget::Write, &target);
    const bool closed = std::fclose(target.file) == 0;
    download.bytes = target.bytes;
    if (!result) {
        download.error = "no answer";
        return download;
    }
    const std::string error = result->pszErrBuf ? result->pszErrBuf : "";
    download.status = HttpStatusIn(error);
    const bool ranged = CSLFetchNameValue(result->papszHeaders, "Content-Range") != nullptr;
    if (result->nStatus == 0 && download.status == 0)
        download.status = ranged ? 206 : 200;
    download.complete = result->nStatus == 0 && (download.status == 200 || download.status == 206);
    if (!download.complete)
        download.error = error.empty() ? "the transfer failed" : error;
    if (!closed) {
        download.complete = false;
        download.error = "cannot write " + file.string();
    }
    if (target.overLimit) {
        download.complete = false;
        download.overLimit = true;
        download.error = settings.sizeLimitReason;
    }
    CPLHTTPDestroyResult(result);
    return download;
}

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The raster inside a downloaded archive, as GDAL names it; "" when there is none.
std::string RasterInArchive(const fs::path& archive) {
    const std::string root = "/vsizip/" + archive.string();
    char** entries = VSIReadDirRecursive(root.c_str());
    std::string name;
    for (int i = 0; entries && entries[i] && name.empty(); ++i) {
        const std::string entry = Lowercase(entries[i]);
        for (const char* extension : {".hgt", ".tif"})
            if (entry.size() > 4 && entry.compare(entry.size() - 4, 4, extension) == 0)
                name = root + "/" + entries[i];
    }
    CSLDestroy(entries);
    return name;
}

bool IsNotOnServer(long status) {
    return status == 301 || status == 403 || status == 404 || status == 410;
}

std::string StatusReason(const Download& download) {
    if (download.status >= 300)
        return "HTTP " + std::to_string(download.status) + " from the server";
    return download.error;
}

// A tiled GeoTIFF is read block by block; strips would be read whole rows at a time, so such a
// file is fetched whole.
bool IsTiled(GDALDatasetH dataset) {
    int blockWidth = 0, blockHeight = 0;
    GDALGetBlockSize(GDALGetRasterBand(dataset, 1), &blockWidth, &blockHeight);
    return blockWidth < GDALGetRasterXSize(dataset) && blockHeight > 1;
}

// One tile's work: where its cells come from, and the pieces of it that cover the box.
class TileReader {
public:
    // `bands` connections at most read the tile's cells side by side.
    TileReader(const MosaicOptions& options, const planning::PlannedTile& tile,
               const RemoteSettings& settings, const fs::path& folder,
               const std::function<bool()>& keepGoing, int bands)
        : m_options(options), m_tile(tile), m_settings(settings), m_folder(folder),
          m_keepGoing(keepGoing), m_bands(bands) {}

    // One attempt; false with `outcome` saying why. `pieces` are left empty when the tile does
    // not reach into the box.
    bool Attempt(RemoteTileOutcome& outcome, std::vector<fs::path>& pieces) {
        std::string source;
        if (!Source(outcome, source))
            return false;
        return Cut(source, outcome, pieces);
    }

private:
    fs::path Temporary(const char* suffix) const {
        return m_folder / ("tile-" + std::to_string(m_tile.index) + suffix);
    }

    bool Fetched(const Download& download, RemoteTileOutcome& outcome) {
        outcome.bytes += download.bytes;
        ++outcome.attempts;
        if (download.complete)
            return true;
        outcome.result = IsNotOnServer(download.status) ? Result::NotOnServer : Result::Failed;
        outcome.reason = outcome.result == Result::NotOnServer
                             ? "HTTP " + std::to_string(download.status)
                             : StatusReason(download);
        m_transient = outcome.result == Result::Failed && !download.overLimit &&
                      IsTransientStatus(download.status);
        return false;
    }

    bool Source(RemoteTileOutcome& outcome, std::string& source) {
        if (m_tile.fromCoverageService) {
            // Only the part of the box within this tile, on the product's own grid.
            const std::string url =
                planning::CoveragePartUrl(m_tile.url, std::max(m_options.west, double(m_tile.lon)),
                                          std::max(m_options.south, double(m_tile.lat)),
                                          std::min(m_options.east, double(m_tile.lon + 3)),
                                          std::min(m_options.north, double(m_tile.lat + 3)));
            const fs::path file = Temporary(".tif");
            if (!Fetched(Get(url, file, "", m_settings, m_keepGoing), outcome))
                return false;
            source = file.string();
            return true;
        }
        if (Lowercase(fs::path(m_tile.fileName).extension().string()) == ".zip") {
            const fs::path file = Temporary(".zip");
            if (!Fetched(Get(m_tile.url, file, "", m_settings, m_keepGoing), outcome))
                return false;
            outcome.wholeTile = true;
            outcome.reason = "an archive is read whole";
            source = RasterInArchive(file);
            if (source.empty()) {
                outcome.result = Result::Failed;
                outcome.reason = "the archive holds no raster";
                return false;
            }
            return true;
        }
        // A GeoTIFF: the first bytes tell whether the server answers ranges. One that sends the
        // whole file instead has then sent the tile.
        const fs::path file = Temporary(".tif");
        const Download probe = Get(m_tile.url, file, "0-16383", m_settings, m_keepGoing);
        if (!Fetched(probe, outcome))
            return false;
        if (probe.status == 200) {
            outcome.wholeTile = true;
            outcome.reason = "the server does not answer byte ranges";
            source = file.string();
            return true;
        }
        std::error_code ec;
        fs::remove(file, ec);
        source = "/vsicurl/" + m_tile.url;
        DatasetPtr remote(GDALOpenEx(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                     nullptr, nullptr));
        if (remote && IsTiled(remote.get()))
            return true;
        // A server that answers ranges but cannot say what the file is (no HEAD) still gives
        // the whole of it.
        const bool tiled = !remote;
        remote.reset();
        if (!Fetched(Get(m_tile.url, file, "", m_settings, m_keepGoing), outcome))
            return false;
        outcome.wholeTile = true;
        outcome.reason = tiled ? "the server does not describe the file" : "the file is not tiled";
        source = file.string();
        return true;
    }

    bool FailedRead(RemoteTileOutcome& outcome, const std::string& what) {
        outcome.result = Result::Failed;
        outcome.reason =
            m_messages.LastError().empty() ? what : what + ": " + m_messages.LastError();
        m_transient = true;
        return false;
    }

    // The parts of `window` (within the tile) to copy: bands of whole block rows, so that they
    // can be read side by side; with an area in degrees, only the runs of blocks whose ground
    // it touches (a block it misses holds no cell whose centre lies inside it).
    std::vector<CellWindow> Runs(GDALDatasetH dataset, const CellWindow& window, int blockWidth,
                                 int blockHeight) const {
        const int firstRow = window.row / blockHeight;
        const int lastRow = (window.row + window.height - 1) / blockHeight;
        const int firstColumn = window.column / blockWidth;
        const int lastColumn = (window.column + window.width - 1) / blockWidth;
        auto clipped = [&](int blockRow, int column0, int column1) {
            const int top = std::max(window.row, blockRow * blockHeight);
            const int bottom = std::min(window.row + window.height, (blockRow + 1) * blockHeight);
            const int left = std::max(window.column, column0 * blockWidth);
            const int right = std::min(window.column + window.width, (column1 + 1) * blockWidth);
            return CellWindow{left, top, right - left, bottom - top};
        };
        double gt[6];
        const OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
        const bool byArea = m_options.area && srs && OSRIsGeographic(srs) &&
                            GDALGetGeoTransform(dataset, gt) == CE_None;
        std::vector<CellWindow> runs;
        if (!byArea) {
            const int rows = lastRow - firstRow + 1;
            const int perBand = (rows + m_bands - 1) / std::max(1, m_bands);
            for (int row = firstRow; row <= lastRow; row += perBand) {
                CellWindow band = clipped(row, firstColumn, lastColumn);
                const CellWindow last =
                    clipped(std::min(row + perBand - 1, lastRow), firstColumn, lastColumn);
                band.height = last.row + last.height - band.row;
                runs.push_back(band);
            }
            return runs;
        }
        for (int row = firstRow; row <= lastRow; ++row) {
            int start = -1;
            for (int column = firstColumn; column <= lastColumn + 1; ++column) {
                bool touches = false;
                if (column <= lastColumn) {
                    const CellWindow block = clipped(row, column, column);
                    const planning::GeoEnvelope ground{
                        gt[0] + block.column * gt[1], gt[3] + (block.row + block.height) * gt[5],
                        gt[0] + (block.column + block.width) * gt[1], gt[3] + block.row * gt[5]};
                    touches = planning::BoxTouchesArea(*m_options.area, ground);
                }
                if (touches && start < 0)
                    start = column;
                if (!touches && start >= 0) {
                    runs.push_back(clipped(row, start, column - 1));
                    start = -1;
                }
            }
        }
        return runs;
    }

    // Part of the window, copied unchanged from its own opening of `source` (GDAL datasets are
    // not shared between threads). "" when it went well, else why not.
    std::string CopyCells(const std::string& source, const CellWindow& cells,
                          const fs::path& piece) const {
        const int column = cells.column, row = cells.row, width = cells.width,
                  height = cells.height;
        const GdalMessages messages;
        DatasetPtr dataset(GDALOpenEx(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                      nullptr, nullptr));
        ArgumentList arguments;
        for (const char* argument : {"-of", "GTiff", "-co", "TILED=YES", "-srcwin"})
            arguments.Add(argument);
        for (int value : {column, row, width, height})
            arguments.Add(std::to_string(value));
        GDALTranslateOptions* translate = GDALTranslateOptionsNew(arguments.Get(), nullptr);
        CancelRelay relay{&m_keepGoing};
        GDALTranslateOptionsSetProgress(translate, CancelRelay::Call, &relay);
        DatasetPtr written(dataset ? GDALTranslate(piece.c_str(), dataset.get(), translate, nullptr)
                                   : nullptr);
        GDALTranslateOptionsFree(translate);
        if (written)
            return {};
        return messages.LastError().empty()
                   ? "the tile's cells cannot be read"
                   : "the tile's cells cannot be read: " + messages.LastError();
    }

    // The cells of `source` that cover the box, copied unchanged into pieces of our own: bands
    // of whole block rows read side by side by `bands` connections when the tile is remote.
    bool Cut(const std::string& source, RemoteTileOutcome& outcome, std::vector<fs::path>& pieces) {
        pieces.clear();
        DatasetPtr dataset(GDALOpenEx(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                      nullptr, nullptr));
        if (!dataset)
            return FailedRead(outcome, "the tile cannot be read as a raster");
        double window[4];
        CellWindow cells;
        if (!ProjectedWindow(GDALGetSpatialRef(dataset.get()), m_options, window))
            return FailedRead(outcome, "the box cannot be placed in the tile's coordinates");
        if (!CoveringCells(dataset.get(), window, cells))
            return true; // the tile's ground misses the box: nothing of it is needed
        // Within the tile: the mosaic fills what lies beyond from the neighbours or nodata.
        const int right = std::min(cells.column + cells.width, GDALGetRasterXSize(dataset.get()));
        const int bottom = std::min(cells.row + cells.height, GDALGetRasterYSize(dataset.get()));
        cells.column = std::max(cells.column, 0), cells.row = std::max(cells.row, 0);
        int blockWidth = 1, blockHeight = 1;
        GDALGetBlockSize(GDALGetRasterBand(dataset.get(), 1), &blockWidth, &blockHeight);
        const CellWindow inside{cells.column, cells.row, right - cells.column, bottom - cells.row};
        const std::vector<CellWindow> runs = Runs(dataset.get(), inside, blockWidth, blockHeight);
        dataset.reset();

        // A remote tile's runs are read side by side, each connection taking every bands-th.
        const bool remote = source.rfind("/vsicurl/", 0) == 0;
        const int bands =
            remote ? std::clamp(m_bands, 1, std::max(1, static_cast<int>(runs.size()))) : 1;
        std::vector<std::string> problems(runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i)
            pieces.push_back(Temporary(("-piece-" + std::to_string(i) + ".tif").c_str()));
        std::vector<std::thread> readers;
        for (int band = 0; band < bands; ++band)
            readers.emplace_back([&, band] {
                for (std::size_t i = static_cast<std::size_t>(band); i < runs.size();
                     i += static_cast<std::size_t>(bands))
                    if (m_keepGoing())
                        problems[i] = CopyCells(source, runs[i], pieces[i]);
            });
        for (std::thread& reader : readers)
            reader.join();
        if (!m_keepGoing()) {
            outcome.result = Result::Cancelled;
            return false;
        }
        for (const std::string& problem : problems)
            if (!problem.empty()) {
                outcome.result = Result::Failed;
                outcome.reason = problem;
                m_transient = true;
                return false;
            }
        return true;
    }

public:
    bool Transient() const { return m_transient; }

private:
    const MosaicOptions& m_options;
    const planning::PlannedTile& m_tile;
    const RemoteSettings& m_settings;
    fs::path m_folder;
    const std::function<bool()>& m_keepGoing;
    int m_bands;
    GdalMessages m_messages;
    bool m_transient = false;
};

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

// One tile from start to end, on a worker thread: its attempts, each from the tile's start,
// with the fetch's back-off between them, on `bands` connections. `pieces` are left empty when
// nothing of it is needed.
RemoteTileOutcome ReadTile(const MosaicOptions& options, const planning::PlannedTile& tile,
                           int index, int bands, const RemoteSettings& settings,
                           const fs::path& folder, const std::function<bool()>& keepGoing,
                           std::vector<fs::path>& pieces) {
    RemoteTileOutcome outcome;
    outcome.index = index;
    const auto start = std::chrono::steady_clock::now();
    TileReader reader(options, tile, settings, folder, keepGoing, bands);
    double wait = settings.retryDelaySeconds;
    for (int attempt = 0;; ++attempt) {
        outcome.result = Result::Read;
        outcome.reason.clear();
        outcome.wholeTile = false;
        if (!keepGoing()) {
            outcome.result = Result::Cancelled;
            break;
        }
        if (reader.Attempt(outcome, pieces))
            break;
        pieces.clear();
        if (!keepGoing())
            outcome.result = Result::Cancelled;
        if (outcome.result != Result::Failed || !reader.Transient() || attempt >= settings.retries)
            break;
        // What failed may sit in GDAL's cache of remote blocks.
        VSICurlPartialClearCache(("/vsicurl/" + tile.url).c_str());
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
        while (keepGoing() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wait *= 2;
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

// What GDAL's /vsicurl/ moved for one file so far (added to `outcome`).
void AddNetworkFigures(const std::string& url, RemoteTileOutcome& outcome) {
    char* text = VSINetworkStatsGetAsSerializedJSON(nullptr);
    CPLJSONDocument document;
    if (text && document.LoadMemory(std::string(text))) {
        const std::string name = "/vsicurl/" + url;
        const CPLJSONObject root = document.GetRoot();
        for (const CPLJSONObject& file : root.GetObj("handlers/vsicurl/files").GetChildren())
            if (file.GetName() == name) {
                outcome.bytes += file.GetLong("methods/GET/downloaded_bytes", 0);
                outcome.attempts += file.GetInteger("methods/GET/count", 0);
            }
    }
    CPLFree(text);
}

} // namespace

OnlyBoxResult BuildOnlyBoxMosaic(const MosaicOptions& options,
                                 const std::vector<planning::PlannedTile>& tiles,
                                 const RemoteSettings& settings, const MosaicProgress& progress,
                                 const std::function<void(const RemoteTileOutcome&)>& tileEnded) {
    OnlyBoxResult result;
    result.mosaic.reason = CheckMosaicOutput(options.output);
    if (!result.mosaic.reason.empty())
        return result;
    RegisterDrivers();
    // Read once by GDAL, on the first network read of the process.
    CPLSetConfigOption("CPL_VSIL_NETWORK_STATS_ENABLED", "YES");
    VSINetworkStatsReset();
    ScopedConfig config;
    Configure(config, settings);
    const TemporaryFolder folder(settings.temporaryFolder);

    // Tiles are read side by side, one connection each, never more than a fetch's five.
    constexpr std::size_t MaxConnections = 5;
    std::atomic<bool> cancelled{false};
    const std::function<bool()> keepGoing = [&cancelled] { return !cancelled.load(); };
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::vector<RemoteTileOutcome> ended; // by the workers, not yet told
    std::vector<std::vector<fs::path>> piecesOf(tiles.size());
    std::vector<std::thread> workers;
    const std::size_t tileReaders = std::min(MaxConnections, tiles.size());
    // Fewer tiles than connections: each tile's cells come in bands, side by side.
    const int bands = tileReaders == 0 ? 1 : static_cast<int>(MaxConnections / tileReaders);
    for (std::size_t w = 0; w < tileReaders; ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < tiles.size();) {
                std::vector<fs::path> pieces;
                RemoteTileOutcome outcome = ReadTile(options, tiles[i], static_cast<int>(i), bands,
                                                     settings, folder.Path(), keepGoing, pieces);
                const std::lock_guard<std::mutex> lock(mutex);
                piecesOf[i] = std::move(pieces);
                ended.push_back(std::move(outcome));
            }
        });

    // The caller's thread tells each tile's end, moves the bar and takes Cancel: the reads take
    // the first nine tenths of the bar, the raster of the box the rest.
    constexpr double ReadShare = 0.9;
    double done = 0.0;
    while (result.tiles.size() < tiles.size()) {
        std::vector<RemoteTileOutcome> told;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            told.swap(ended);
        }
        for (RemoteTileOutcome& outcome : told) {
            AddNetworkFigures(tiles[static_cast<std::size_t>(outcome.index)].url, outcome);
            if (tileEnded)
                tileEnded(outcome);
            result.tiles.push_back(std::move(outcome));
        }
        done = ReadShare * static_cast<double>(result.tiles.size()) /
               static_cast<double>(tiles.size());
        if (progress && !progress(done))
            cancelled = true;
        if (told.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& worker : workers)
        worker.join();
    std::sort(result.tiles.begin(), result.tiles.end(),
              [](const auto& a, const auto& b) { return a.index < b.index; });

    bool anyCancelled = cancelled.load();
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
        return result;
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
    return result;
}

} // namespace mosaic
