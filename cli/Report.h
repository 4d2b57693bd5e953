#pragma once
// --report FILE: the whole outcome of a fetch as JSON, for scripts.

#include "download/TileOutcome.h"

#include <optional>
#include <string>

namespace cli {

// The outcome as one JSON object: "box", "type", "source", "cancelled", "totals" and "tiles"
// (per tile: code, url, outcome, reason, httpStatus, bytes, seconds, attempts, results).
// `moreMembers` ("\"name\": value", without a comma at the end) go in before "tiles".
std::string ReportJson(const download::FetchOutcome& outcome, const std::string& moreMembers = {});

// Writes the report to `path` through a temporary file beside it, so a reader never sees half
// a report. Returns what went wrong, nullopt when it is in place.
[[nodiscard]] std::optional<std::string> WriteReport(const std::string& path,
                                                     const download::FetchOutcome& outcome,
                                                     const std::string& moreMembers = {});

// `text` as a JSON string, quotes included.
std::string JsonString(const std::string& text);

} // namespace cli
