#pragma once
// The raster module: everything that uses GDAL (the NED conversion, the GeoTIFF tile checks,
// the mosaic) is built into kestrune-raster.so, which the program loads the first time a tile
// or a mosaic needs it. Linking GDAL into the program itself would map over a hundred shared
// objects before main, for every run, including `--version` and `--list`.

#include <string>

namespace postprocess_detail {

// The module's symbol `name`, loading the module on first use (from any thread); null, with
// `problem` saying why, when the module or the symbol cannot be found.
void* RasterModuleSymbol(const char* name, std::string& problem);

// The module's tables, by symbol name. Each is an extern "C" function returning a pointer to
// a table of function pointers (RasterTables.h).
inline constexpr const char* kPostprocessTableSymbol = "kestrune_postprocess_raster";
inline constexpr const char* kMosaicTableSymbol = "kestrune_mosaic_raster";

} // namespace postprocess_detail
