#pragma once
// How each tile of a fetch ended, and why: the value the window, the command line, its report
// and its exit status all read. A front end never learns what happened from the screen.

#include "planning/AreaShape.h"
#include "planning/AreaValidation.h"
#include "planning/TilePlan.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace download {

enum class TileOutcome {
    Pending,          // not ended yet (only while the fetch runs)
    Present,          // on disk before the fetch: skipped
    Processed,        // fetched and processed
    NotOnServer,      // 301, 403 or 404: ocean or outside the product's coverage, not an error
    TransferFailed,   // any other failed transfer
    ProcessingFailed, // downloaded, but the worker could not make a tile of it
    Cancelled,        // the fetch was cancelled before the tile was downloaded
};

// Where a tile on disk came from: a server, the shared tile cache, or the output directory,
// which held it before the fetch.
enum class TileSource { Network, Cache, OutputDirectory };

// For the report: "network", "cache", "output-directory".
const char* SourceKey(TileSource source);

// For people: "present", "processed", "not on the server", "transfer failed", ...
const char* OutcomeText(TileOutcome outcome);
// For the report: "present", "processed", "not-on-server", "transfer-failed", ...
const char* OutcomeKey(TileOutcome outcome);
// Whether the tile ended as it should: present, processed or not on the server.
bool EndedWell(TileOutcome outcome);

struct TileResult {
    planning::PlannedTile plan;
    TileOutcome outcome = TileOutcome::Pending;
    // A short text a user understands: "HTTP 503 from the server", "disk full", "CRC error in
    // N38W105.hgt"; for a tile not on the server its status ("HTTP 404"). Empty when it went well.
    std::string reason;
    long httpStatus = 0;                  // the last response's status, 0 when none came
    std::int64_t bytes = 0;               // of the tile's download, when it succeeded
    int attempts = 0;                     // transfers started for it
    double seconds = 0.0;                 // transfer and processing
    std::vector<std::string> resultPaths; // relative to the output directory
    TileSource source = TileSource::Network;
    // Why the shared tile cache could not give or keep the tile (it came from the network, or is
    // not kept for the next project); empty when it could, or was not asked.
    std::string cacheProblem;
};

// How a tile ended, for people, with where it came from when that was the cache: "processed",
// "processed from the cache".
std::string OutcomeTextOf(const TileResult& tile);

struct FetchOutcome {
    planning::Area area;
    // The polygons within the box when the user gave an area instead of it; null for a box.
    std::shared_ptr<const planning::AreaShape> areaShape;
    DataType dataType = Srtm1;
    std::string source;
    bool cancelled = false;
    std::vector<TileResult> tiles; // in plan order, present tiles included
    // Why the shared tile cache asked for was not used at all; empty when it was, or was not
    // asked for.
    std::string cacheProblem;

    int Count(TileOutcome outcome) const;
    // Transfers and workers that failed.
    int Failed() const {
        return Count(TileOutcome::TransferFailed) + Count(TileOutcome::ProcessingFailed);
    }
    // The reason of the first failed tile in plan order; empty when none failed.
    std::string FirstFailure() const;
};

// The one warning a fetch gives when the tile cache could not be used, at all ("the tile cache
// is not used: ...") or for some tiles ("the tile cache could not be used for 2 tiles: " and the
// first reason); empty when it could.
std::string CacheWarning(const FetchOutcome& outcome);

} // namespace download
