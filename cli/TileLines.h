#pragma once
// The command line's words for a tile's end and for a whole fetch, written for a person at a
// terminal or reading a log.

#include "download/TileOutcome.h"

#include <string>

namespace cli {

// "N35W100  processed (15.4 MB, 1.2 s)", "N35W101  not on the server (HTTP 404)",
// "N35W102  transfer failed: the connection was reset", "N35W103  cancelled".
std::string TileLine(const download::TileResult& tile);

// Whether the tile ended as a fetch means to: on disk, or not on the server. Its line is news
// for standard output; any other is a failure, a diagnostic for standard error.
bool EndedWell(const download::TileResult& tile);

// "4 tiles: 1 present, 1 processed, 1 not on the server, 1 transfer failed" (the outcomes that
// occurred, in a fixed order).
std::string SummaryLine(const download::FetchOutcome& outcome);

// The one line on standard error when the tile cache could not be used (the fetch went on
// without it); nothing when it could.
void PrintCacheWarning(const download::FetchOutcome& outcome);

} // namespace cli
