#pragma once
// Whether what lies at a tile's result path can be a tile of its product, judged from names and
// sizes alone (no raster library): a zero-byte or cut-short file, a raster of the wrong size or
// an empty folder left there by a crash, a full disk or another program must not count as the
// tile, or every later fetch would skip it for ever. The fetch and the raster of the box both
// ask here.

#include "planning/TilePlan.h"

#include <string>

namespace planning {

enum class TileOnDisk {
    Missing, // nothing at the result path
    Tile,    // something of a tile's shape
    Bad,     // something that cannot be a tile of its product
};

// What lies at `tile`'s result path (under its output directory):
// - SRTM: a file of 16-bit samples of a square grid (2 n^2 bytes, n at least 2);
// - NED: a folder with <name>.hdr and <name>.flt, the .flt rows x cols x 4 bytes as the .hdr says;
// - NLCD: a folder holding at least one file that is not empty, and for a tile from a coverage
//   service <name>.tif, a TIFF holding every block it lists (TiffLayout.h);
// - Copernicus: a TIFF file holding every block it lists.
// A status query that fails counts as Missing, as the existence test always had it.
TileOnDisk InspectTileOnDisk(const PlannedTile& tile);

// Why InspectTileOnDisk found `tile` bad, in a user's words; empty when it did not.
std::string BadTileReason(const PlannedTile& tile);

// Why the GridFloat pair <name>.flt and <name>.hdr in `folder` is no tile (the .flt must hold
// rows x cols x 4 bytes, as the .hdr says); empty when it is one.
std::string GridFloatProblem(const std::string& folder, const std::string& name);

// Moves a bad result aside as "<result path>.bad" (replacing an older one) so that the tile is
// fetched again and what was there can still be looked at. True when something was moved.
bool SetBadTileAside(const PlannedTile& tile);

// The same for a result that its shape cannot tell from a tile, found unreadable by reading it
// (a block that does not decode).
bool SetUnreadableTileAside(const PlannedTile& tile);

} // namespace planning
