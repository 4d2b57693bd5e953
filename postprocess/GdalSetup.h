#pragma once
// GDAL made ready once per process, for every part that uses it (the conversions, the tile
// checks, the mosaic): a bounded block cache, then the drivers.

namespace postprocess_detail {

// Safe to call from any thread, any number of times; only the first call does anything.
void EnsureGdal();

} // namespace postprocess_detail
