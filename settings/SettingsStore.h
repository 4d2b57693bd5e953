#pragma once
// The settings kept between runs: one key with four text values (output directory and proxy),
// plus the tile sources, in the per-user store (platform/Registry.h). The store's file is read
// once into memory, so reading every setting at start-up costs one bounded read; a damaged
// line of it loses only that value, and a damaged file is kept aside when it is replaced.

#include <string>

namespace settings {

inline constexpr const char* kKey = "Software\\Kestrune";
inline constexpr const char* kDirectoryName = "Kestrune directory";
inline constexpr const char* kProxyIpName = "Proxy IP address";
inline constexpr const char* kProxyPortName = "Proxy port";
inline constexpr const char* kUseProxyName = "Use Proxy";
// An extra certificate authority for TLS (a company proxy that inspects TLS), read when a fetch
// starts; not among the first-run defaults, and empty means the system's authorities only.
inline constexpr const char* kCaFileName = "CA file";
// How the raster of the box takes the cells of coarser tiles: "nearest", "bilinear" or
// "cubic"; empty (not among the defaults) means bilinear.
inline constexpr const char* kMosaicResamplingName = "Mosaic resampling";
// The raster of the box's CRS and cells ("30" or "30,20"), both empty for the product's own;
// "ellipsoidal" for heights above the ellipsoid; "true" to fill its voids.
inline constexpr const char* kMosaicCrsName = "Mosaic CRS";
inline constexpr const char* kMosaicCellsName = "Mosaic cells";
inline constexpr const char* kMosaicHeightsName = "Mosaic heights";
inline constexpr const char* kMosaicFillVoidsName = "Mosaic fill voids";
// "true" for its edges on whole multiples of its cells; the raster whose CRS, extent and cells
// it takes (a relative name is in the output directory), empty for none.
inline constexpr const char* kMosaicAlignedName = "Mosaic aligned";
inline constexpr const char* kMosaicLikeName = "Mosaic like";
// The shared tile cache, none among the first-run defaults: its folder (empty: the user's cache
// folder's "kestrune"), its cap ("20G"; empty: 20 GB or a tenth of the disk, whichever is
// smaller) and the days a cached tile is used without asking the server (empty: 30).
inline constexpr const char* kCacheFolderName = "Cache folder";
inline constexpr const char* kCacheSizeName = "Cache size limit";
inline constexpr const char* kCacheDaysName = "Cache days";

// The value's text (its data up to the first zero byte). When the key does not exist yet, it
// is first created with the four defaults: the directory `directoryDefault`, no proxy address,
// port "1080", "false". A value that is missing, unreadable (its line is damaged) or longer
// than 1,024 bytes reads as the empty text. A store file that is not a regular file, cannot be
// read or is too large reads as a missing key: the defaults are written and the old file is
// kept aside.
std::string ReadSetting(const std::string& key, const std::string& valueName,
                        const std::string& directoryDefault);

// Stores one value, creating the key if needed. False when the store cannot be written.
bool WriteSetting(const std::string& key, const std::string& valueName, const std::string& text);

// What a front end may tell the user about the store's file: which lines were skipped, why the
// file could not be used, where a damaged copy was kept. Empty when all was well.
std::string SettingsProblem();

} // namespace settings
