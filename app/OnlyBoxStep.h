#pragma once
// The raster of the box without keeping tiles, as both front ends run it: the plan's tiles, the
// fetch's own transfer settings for GDAL's reads, and each tile's outcome in the words of a
// fetch's.

#include "app/KestruneDlg.h"
#include "download/TileOutcome.h"
#include "mosaic/OnlyBox.h"

#include <filesystem>

// GDAL's transfer settings from the dialog's: the proxy a fetch would take for `sourceUrl` (a
// tile's; the tiles of a plan share their host), the fetch's certificate authority, the stall
// limit, retries and their first wait, Kestrune's User-Agent; the temporary folder in the output
// directory (the working directory).
mosaic::RemoteSettings RemoteSettingsOf(const CKestruneDlg& dlg, const std::string& sourceUrl);

// A tile read for the box, as a fetch's tile result: read is "processed", a failure is a
// transfer that failed.
download::TileResult TileResultOf(const planning::PlannedTile& tile,
                                  const mosaic::RemoteTileOutcome& read);

// The tile's line for a person, saying so when the whole tile was downloaded and why.
std::string OnlyBoxTileNote(const mosaic::RemoteTileOutcome& read);
