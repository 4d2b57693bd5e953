#pragma once
// USGS NED GeoTIFF tiles as GridFloat: a .flt raster written by GDAL's EHdr driver beside a
// seven-line .hdr (nrows, ncols, xllcorner, yllcorner, cellsize, nodata, byteorder; CR LF line
// ends on every platform, since other programs read the file).

#include <filesystem>
#include <optional>
#include <string>

// Converts the GeoTIFF `fileName` (relative to the working directory) into `tileFolder`
// (NED_1/<name> or NED_13/<name>, where <name> is fileName without ".tif"), holding
// <name>.flt and <name>.hdr. The folder is built under a hidden temporary name and appears only
// when GDAL translated a single-band Float32 raster of at most 16384 x 16384 cells and the
// header was rewritten; otherwise nothing is left. Returns what went wrong ("not a GeoTIFF",
// "not a 1-band Float32 raster", "disk full", ...), nullopt when the tile folder is in place.
// Runs on any thread; GDAL's messages are kept off the terminal while it runs.
[[nodiscard]] std::optional<std::string>
ConvertToGridFloat(const std::string& fileName, const std::filesystem::path& tileFolder);

// Replaces the EHdr header at `headerPath` by the seven-line layout. Keys are matched case
// for case, the last line of a key wins, a missing key keeps its default (0, or an empty line
// for nodata and byteorder), and a value that is not a number leaves the field as it was.
// A header that cannot be read is rewritten from the defaults. Returns whether the new header
// was written completely.
[[nodiscard]] bool RewriteGridFloatHeader(const std::string& headerPath);
