#pragma once
// --report FILE: the whole outcome of a fetch as JSON, for scripts.

#include "download/TileOutcome.h"

#include <optional>
#include <string>

namespace cli {

// The outcome as one JSON object: "box", "type", "source", "cancelled", "totals" and "tiles"
// (per tile: code, url, outcome, reason, httpStatus, bytes, seconds, attempts, results).
std::string ReportJson(const download::FetchOutcome& outcome);

// Writes the report to `path` through a temporary file beside it, so a reader never sees half
// a report. Returns what went wrong, nullopt when it is in place.
[[nodiscard]] std::optional<std::string> WriteReport(const std::string& path,
                                                     const download::FetchOutcome& outcome);

} // namespace cli
