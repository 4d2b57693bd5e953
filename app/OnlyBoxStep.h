#pragma once
// The raster of the box without keeping tiles, as both front ends run it: the plan's tiles, the
// fetch's own transfers bringing the bytes GDAL decodes, and each tile's outcome in the words of
// a fetch's.

#include "app/KestruneDlg.h"
#include "download/TileOutcome.h"
#include "mosaic/OnlyBox.h"

#include <filesystem>
#include <memory>

// The bytes of the box's tiles, by the transfers of a fetch with the dialog's settings (proxy,
// cookies, the fetch's certificate authority, stall limit, retries, User-Agent).
std::unique_ptr<mosaic::RangeSource> RangeSourceOf(const CKestruneDlg& dlg);

// A tile read for the box, as a fetch's tile result: read is "processed", a failure is a
// transfer that failed.
download::TileResult TileResultOf(const planning::PlannedTile& tile,
                                  const mosaic::RemoteTileOutcome& read);

// The tile's line for a person, saying so when the whole tile was downloaded and why, or when
// it was read anew because the server's file changed meanwhile.
std::string OnlyBoxTileNote(const mosaic::RemoteTileOutcome& read);
