#pragma once
// --report FILE: the whole outcome of a fetch as JSON for scripts, in the form the JSON Schema
// cli/report.schema.json describes (its name and version are the report's "schema" field).
// Always valid UTF-8: bytes that are not (a server's Latin-1 message) become U+FFFD.

#include "download/TileOutcome.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace cli {

inline constexpr const char* kReportSchemaName = "kestrune-report";
inline constexpr int kReportSchemaVersion = 1;

// The raster of the box (--mosaic), when one was asked for.
struct BoxRasterReport {
    std::string path;   // absolute
    std::string status; // "made", "failed", "cancelled" or "not-made" (no tile on disk)
    std::string reason; // when not made: why
    // When made: its CRS ("EPSG:4269", or WKT) and size in cells.
    std::string crs;
    int width = 0;
    int height = 0;
    std::optional<double> nodata; // when made: the nodata value it declares
    // Tiles of the box not on disk, so nodata in it; tiles on disk that are no raster of the
    // product, left out (nodata too) and why; what was done beyond copying cells (resampled,
    // brought to the product's CRS) and what GDAL warned of, one sentence each.
    std::vector<std::string> notOnDisk;
    struct BadTile {
        std::string path;
        std::string reason;
    };
    std::vector<BadTile> badTiles;
    std::vector<std::string> notes;
    // --fill-voids: the cells filled and the raster that says which (absolute); "" for none.
    long long filledCells = 0;
    std::string filledMask;
    std::string geoidRemoved; // --heights ellipsoidal: the geoid taken off ("EGM96")
};

// What the report says beside the outcome.
struct ReportContext {
    std::vector<DataType> types; // the products of the run, in plan order
    std::string outputDirectory; // absolute; every result path is relative to it
    std::chrono::system_clock::time_point started, ended;
    std::optional<BoxRasterReport> raster;
};

std::string ReportJson(const download::FetchOutcome& outcome, const ReportContext& context);

// Where the report goes, settled before anything is fetched: a file, or standard output
// ("--report -").
struct ReportTarget {
    std::string path;  // absolute; empty for standard output
    int stdoutFd = -1; // with standard output: the descriptor the JSON goes to
};

// Whether `path` can take a report, checked before the fetch: the folder exists and takes a new
// file, and the name is free or a regular file (a device, a pipe, a folder, a symbolic link is
// refused: the report replaces its target by renaming). Returns the usage error, nullopt when
// fine.
[[nodiscard]] std::optional<std::string> CheckReportPath(const std::string& path);

// Writes the report: to a file through a temporary beside it (created new, never through a
// link), renamed into place, so a reader never sees half a report. Returns what went wrong,
// nullopt when it is in place.
[[nodiscard]] std::optional<std::string> WriteReport(const ReportTarget& target,
                                                     const std::string& json);

} // namespace cli
