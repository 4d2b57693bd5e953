#pragma once
// A fetch as a value: what a front end asks for goes in, what became of it comes out. The
// command line fills a request from its options, the window from its controls; both hand it to
// the same fetch, which makes the raster of the box too. Neither front end learns what happened
// by reading the dialog.

#include "app/MosaicStep.h"
#include "download/FetchEvents.h"
#include "download/ProxyChoice.h"
#include "download/TileOutcome.h"
#include "planning/AreaShape.h"
#include "planning/DataType.h"
#include "planning/TilePlan.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a front end is told while its request runs: the engine's events and those of the raster
// of the box, each on the UI thread after the dialog has shown it.
class FetchObserver : public download::FetchEvents {
public:
    // Only the box: the plan is made and its `tiles` are about to be read.
    virtual void OnBoxReadsBegun(std::size_t tiles) { (void)tiles; }
    // A tile of the box was read, or could not be, told as a fetch's tile; `note` is what its
    // line adds (read whole and why, started again).
    virtual void OnBoxTileRead(const download::TileResult& tile, const std::string& note) {
        (void)tile, (void)note;
    }
    // The bytes received so far for the box's tiles, a few times a second while they are read.
    virtual void OnBoxBytesReceived(std::int64_t bytes) { (void)bytes; }
    // The raster is being built: after the workers when some tile is on disk, or as the box's
    // reads begin.
    virtual void OnRasterStarted() {}
    // How far the raster has come, 0 to 1; for only the box the reads are its first part.
    virtual void OnRasterProgress(double fraction) { (void)fraction; }
};

// The one raster of the box a fetch makes once its tiles are there.
struct RasterWanted {
    // As given: a relative name is in the output directory. The texts name it as given.
    std::filesystem::path file;
    mosaic::Resampling resampling = mosaic::Resampling::Bilinear; // for coarser tiles
    mosaic::RasterSettings settings; // its CRS, cells, heights and voids filled
};

struct FetchRequest {
    // The box as typed; the dialog reads them as it reads its edits.
    std::string south, north, west, east;
    // The products, the first one chosen as its button would be; at least one.
    std::vector<DataType> types{Srtm1};
    // The source of each product, as its setting holds it or as given for this run (--source);
    // a product not in it takes its stored source, else its default.
    std::map<DataType, std::string> sources;
    // The proxy for this fetch; none given: the stored choice.
    std::optional<download::ProxyChoice> proxy;
    // An extra certificate authority (absolute, readable); empty: the stored one.
    std::string caFile;
    // An area read from a file: its envelope replaces the four edges, and only the tiles it
    // touches are planned; null for the box.
    std::shared_ptr<const planning::AreaShape> area;
    // Where the tiles go (absolute); empty: the directory the window has chosen.
    std::filesystem::path outputDirectory;
    // Every request, status, redirect and proxy logged on standard error (-v).
    bool verbose = false;
    // The shared tile cache: none at all (--no-cache), another folder (absolute; empty: the
    // stored one), another cap (0: the stored one), hard links for the tiles kept as they came.
    bool noCache = false;
    std::string cacheFolder;
    std::uint64_t cacheMaxBytes = 0;
    bool cacheHardLinks = false;
    // Plan only: every tile is told to onTilePlanned, nothing is fetched. Tiles told are not kept
    // in FetchResult::planned as well: a listing of a continent holds one tile at a time.
    bool planOnly = false;
    // Whether a plan of more than 5 GB is asked about before it starts.
    bool askBeforeLargeFetch = false;
    // Told about every tile of the plan, in plan order, and whether it is already on disk.
    std::function<void(const planning::PlannedTile& tile, bool present)> onTilePlanned;
    // The raster of the box ("Also make one raster of the box", --mosaic); none: no raster.
    std::optional<RasterWanted> raster;
    // With a raster: made from the cells the box needs, read where the tiles lie, keeping no
    // tile ("Only the box (keep no tiles)", --only-box).
    bool onlyBox = false;
    // Told every event of the fetch after the dialog has shown it; not owned.
    FetchObserver* observer = nullptr;
};

struct FetchResult {
    // The box, a source or the set-up was refused before anything was fetched; `refusal` says
    // why, in the words of the "Kestrune Error" box.
    bool refused = false;
    std::string refusal;
    // The plan's counts (tiles already on disk, tiles to fetch), also for a plan only.
    int present = 0;
    int toFetch = 0;
    int downloaded = 0; // tiles whose download arrived
    // Every tile and how it ended; empty for a refusal. For a plan only, the plan's box,
    // products and sources, and no tile.
    download::FetchOutcome outcome;
    // Every tile of the plan, in plan order, on disk or not; empty for a plan only whose tiles
    // were told to onTilePlanned.
    std::vector<planning::PlannedTile> planned;
    // The two final texts of the status lines.
    std::string downloadText, processText;
    // What became of the raster wanted, when its step ran: not for a refusal, a plan only or a
    // fetch cancelled before its tiles were all there.
    std::optional<MosaicStepResult> raster;
};

// The figures of a running fetch, for a front end's live line.
struct FetchProgress {
    int downloaded = 0;
    int processed = 0;
    int toFetch = 0;
    int present = 0;
    int jobs = 0; // tiles not on disk when planned
    double megabytes = 0.0;
    double megabytesTotal = 0.0;
};
