#include "mosaic/OnlyBoxTile.h"

#include "mosaic/BoxWindow.h"
#include "mosaic/GdalSupport.h"
#include "mosaic/OnlyBoxRanges.h"
#include "planning/AreaShape.h"
#include "planning/CoverageRequest.h"
#include "platform/Utf8Path.h"

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using namespace mosaic;

namespace mosaic_detail {

namespace {

using Result = RemoteTileOutcome::Result;
using Answer = RemoteAnswer::Result;

// Why a range read failed when the server answered it with the whole file (the source's words).
constexpr const char* kRangesRefused = "the server answered a range with the whole file";
constexpr const char* kChangedAgain =
    "the file changed on the server while it was read, and again when it was read anew";

bool RefusesRanges(const std::string& message) {
    return message.find(kRangesRefused) != std::string::npos;
}

// Asks `keepGoing` on GDAL's progress calls: false stops the copy.
struct CancelRelay {
    const std::function<bool()>* keepGoing;
    static int CPL_STDCALL Call(double, const char*, void* self) {
        return (*static_cast<CancelRelay*>(self)->keepGoing)() ? TRUE : FALSE;
    }
};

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
    TileReader(const MosaicOptions& options, const planning::PlannedTile& tile, RangeSource& source,
               const fs::path& folder, const std::function<bool()>& keepGoing, int bands)
        : m_options(options), m_tile(tile), m_source(source), m_folder(folder),
          m_keepGoing(keepGoing), m_bands(bands) {}

    // One attempt; false with `outcome` saying why. `pieces` are left empty when the tile does
    // not reach into the box.
    bool Attempt(RemoteTileOutcome& outcome, std::vector<fs::path>& pieces) {
        m_versionChanged = false;
        const bool read = Reads(outcome, pieces);
        if (m_remote) {
            if (!read && m_remote->VersionChanged())
                m_versionChanged = true;
            outcome.bytes += m_remote->Bytes();
            outcome.attempts += m_remote->Requests();
            m_remote.reset();
        }
        return read;
    }

private:
    static constexpr int HeadBytes = 16384;

    bool Reads(RemoteTileOutcome& outcome, std::vector<fs::path>& pieces) {
        std::string source;
        if (!Source(outcome, source))
            return false;
        if (Cut(source, outcome, pieces))
            return true;
        // A server that answered the header's range and sends the whole file for a block's.
        if (outcome.result != Result::Failed || !RefusesRanges(outcome.reason) || !Remote(source))
            return false;
        outcome.result = Result::Read;
        return Whole(outcome, source, "the server does not answer byte ranges") &&
               Cut(source, outcome, pieces);
    }

    bool Remote(const std::string& source) const { return m_remote && source == m_remote->Name(); }

    fs::path Temporary(const char* suffix) const {
        return m_folder / ("tile-" + std::to_string(m_tile.index) + suffix);
    }

    // What a request brought, counted into the tile's outcome; false with the outcome saying
    // why when it did not bring the body.
    bool Fetched(const RemoteAnswer& answer, RemoteTileOutcome& outcome) {
        outcome.bytes += answer.bytes;
        outcome.attempts += answer.requests;
        outcome.fromCache = answer.fromCache;
        switch (answer.result) {
        case Answer::Received:
            return true;
        case Answer::NotOnServer:
            outcome.result = Result::NotOnServer;
            break;
        case Answer::Cancelled:
            outcome.result = Result::Cancelled;
            break;
        case Answer::VersionChanged:
            m_versionChanged = true;
            outcome.result = Result::Failed;
            break;
        case Answer::Failed:
            outcome.result = Result::Failed;
            break;
        }
        outcome.reason = answer.reason;
        return false;
    }

    RemoteRequest Request(const std::string& url) const {
        RemoteRequest request;
        request.url = url;
        request.dataType = m_tile.dataType;
        request.coverageService = m_tile.fromCoverageService;
        return request;
    }

    bool Source(RemoteTileOutcome& outcome, std::string& source) {
        if (m_tile.fromCoverageService) {
            // Only the part of the box's envelope within this tile's, on the product's own grid.
            const std::string url =
                planning::CoveragePartUrl(m_tile.url, m_tile.lat, m_tile.lon, m_options.west,
                                          m_options.south, m_options.east, m_options.north);
            const fs::path file = Temporary(".tif");
            if (!Fetched(m_source.ToFile(Request(url), file), outcome))
                return false;
            source = file.string();
            return true;
        }
        if (Lowercase(fs::path(m_tile.fileName).extension().string()) == ".zip") {
            const fs::path file = Temporary(".zip");
            if (!Fetched(m_source.ToFile(Request(m_tile.url), file), outcome))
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
        // A GeoTIFF: its first bytes. A server that
        // answers with the whole file has sent the tile; otherwise those bytes are GDAL's first
        // read of the file, whose blocks come by ranges of the same version.
        const fs::path file = Temporary(".tif");
        RemoteRequest head = Request(m_tile.url);
        head.first = 0;
        head.last = HeadBytes - 1;
        const RemoteAnswer first = m_source.ToFile(head, file);
        if (!Fetched(first, outcome))
            return false;
        if (first.whole) {
            outcome.wholeTile = true;
            outcome.reason = first.fromCache ? "the tile cache holds it"
                                             : "the server does not answer byte ranges";
            source = file.string();
            return true;
        }
        std::string headBytes;
        // Without a version to name, later ranges could come of another file.
        if (first.fileSize <= 0 || first.validator.empty() || !ReadHead(file, headBytes))
            return Whole(outcome, source, "the server does not describe the file");
        std::error_code ec;
        fs::remove(file, ec);
        RemoteRequest ofThisVersion = Request(m_tile.url);
        ofThisVersion.validator = first.validator;
        ofThisVersion.fileSize = first.fileSize;
        m_remote =
            std::make_unique<RangedFile>(m_source, std::move(ofThisVersion), std::move(headBytes));
        source = m_remote->Name();
        DatasetPtr remote(GDALOpenEx(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                     nullptr, nullptr));
        if (remote && IsTiled(remote.get()))
            return true;
        const bool opened = remote != nullptr;
        remote.reset();
        if (opened)
            return Whole(outcome, source, "the file is not tiled");
        const std::string error = m_remote->LastError();
        if (RefusesRanges(error))
            return Whole(outcome, source, "the server does not answer byte ranges");
        // The header's reads were tried as often as any request; a file GDAL cannot read as a
        // raster is no tile.
        if (!error.empty()) {
            outcome.result = Result::Failed;
            outcome.reason = error;
            return false;
        }
        return FailedRead(outcome, "the tile cannot be read as a raster");
    }

    // The first bytes of a file received, whole.
    static bool ReadHead(const fs::path& file, std::string& head) {
        std::ifstream in(file, std::ios::binary);
        head.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad() && !head.empty();
    }

    // The tile downloaded whole into the temporary folder, as `source`, and why.
    bool Whole(RemoteTileOutcome& outcome, std::string& source, const char* why) {
        const fs::path file = Temporary(".tif");
        if (!Fetched(m_source.ToFile(Request(m_tile.url), file), outcome))
            return false;
        outcome.wholeTile = true;
        outcome.reason = why;
        source = file.string();
        return true;
    }

    bool FailedRead(RemoteTileOutcome& outcome, const std::string& what) {
        outcome.result = Result::Failed;
        outcome.reason =
            m_messages.LastError().empty() ? what : what + ": " + m_messages.LastError();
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
        DatasetPtr written(dataset ? GDALTranslate(platform::Utf8FromPath(piece).c_str(),
                                                   dataset.get(), translate, nullptr)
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
        // A box across the antimeridian runs on past 180, where the tiles named from -180 lie
        // a whole turn west in their own coordinates.
        if (m_options.east > 180 && m_tile.lon < 0 &&
            OSRIsGeographic(GDALGetSpatialRef(dataset.get())))
            window[0] -= 360, window[2] -= 360;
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
        const bool remote = Remote(source);
        const int bands =
            remote ? std::clamp(m_bands, 1, std::max(1, static_cast<int>(runs.size()))) : 1;
        std::vector<std::string> problems(runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i)
            pieces.push_back(Temporary(("-piece-" + std::to_string(i) + ".tif").c_str()));
        auto readBand = [&](int band) {
            for (std::size_t i = static_cast<std::size_t>(band); i < runs.size();
                 i += static_cast<std::size_t>(bands))
                if (m_keepGoing())
                    problems[i] = CopyCells(source, runs[i], pieces[i]);
        };
        std::vector<std::thread> readers;
        for (int band = 1; band < bands; ++band)
            readers.emplace_back([&readBand, band] { readBand(band); });
        // The first band on this thread.
        readBand(0);
        for (std::thread& reader : readers)
            reader.join();
        if (!m_keepGoing()) {
            outcome.result = Result::Cancelled;
            return false;
        }
        for (const std::string& problem : problems)
            if (!problem.empty()) {
                outcome.result = Result::Failed;
                // A range of another version than the first bytes' spoils the whole tile.
                outcome.reason = remote && m_remote->VersionChanged() ? m_remote->LastError()
                                 : remote && RefusesRanges(m_remote->LastError())
                                     ? m_remote->LastError()
                                     : problem;
                return false;
            }
        return true;
    }

public:
    // The last attempt found the server's file replaced while it was read.
    bool VersionChanged() const { return m_versionChanged; }

private:
    const MosaicOptions& m_options;
    const planning::PlannedTile& m_tile;
    RangeSource& m_source;
    fs::path m_folder;
    const std::function<bool()>& m_keepGoing;
    int m_bands;
    GdalMessages m_messages;
    bool m_versionChanged = false;
    std::unique_ptr<RangedFile> m_remote; // the tile's GeoTIFF where it lies, while it is read
};

} // namespace

RemoteTileOutcome ReadTile(const MosaicOptions& options, const planning::PlannedTile& tile,
                           int index, int bands, RangeSource& source, const fs::path& folder,
                           const std::function<bool()>& keepGoing, std::vector<fs::path>& pieces) {
    RemoteTileOutcome outcome;
    outcome.index = index;
    const auto start = std::chrono::steady_clock::now();
    TileReader reader(options, tile, source, folder, keepGoing, bands);
    // Each request is tried again by the source as a fetch's are; the tile is read anew, once,
    // only when the server's file was replaced while it was read, so that its cells are never
    // of two versions.
    for (int attempt = 0;; ++attempt) {
        outcome.result = Result::Read;
        outcome.reason.clear();
        outcome.wholeTile = false;
        if (!keepGoing()) {
            outcome.result = Result::Cancelled;
            break;
        }
        if (reader.Attempt(outcome, pieces)) {
            // Read as a raster: a tile's own file, downloaded whole, is worth keeping.
            if (outcome.wholeTile && !outcome.fromCache && !tile.fromCoverageService)
                source.WholeTileRead(tile.url);
            break;
        }
        pieces.clear();
        if (!keepGoing())
            outcome.result = Result::Cancelled;
        if (outcome.result != Result::Failed || !reader.VersionChanged())
            break;
        if (attempt > 0) {
            outcome.reason = kChangedAgain;
            break;
        }
        outcome.startedAgain = true;
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

} // namespace mosaic_detail
