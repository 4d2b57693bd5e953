#pragma once
// Where each product is fetched from: a URL prefix per product, kept as a setting of its own in
// the settings store and read when a fetch starts. The rest of the tile's URL is appended to it
// (TileUrl). The settings dialog checks its fields with the same CheckSourcePrefix.

#include "planning/DataType.h"

#include <optional>
#include <string>

namespace planning {

// Value names in the settings store, under the same key as the directory and proxy values.
inline constexpr const char* kSrtmSourceName = "SRTM source";
inline constexpr const char* kNlcdSourceName = "NLCD source";
inline constexpr const char* kUsgsSourceName = "USGS source";
inline constexpr const char* kCopernicusSourceName = "Copernicus source";

// Used when the store holds no value (or an empty one). NLCD comes from the land-cover
// agency's coverage service by default; a prefix ending in "/" names a mirror of the ZIP tiles.
inline constexpr const char* kSrtmSourceDefault = "https://step.esa.int/auxdata/dem/SRTMGL1/";
inline constexpr const char* kNlcdSourceDefault =
    "https://www.mrlc.gov/geoserver/mrlc_download/NLCD_2021_Land_Cover_L48/wcs";
// GLO-90 takes the same setting with the bucket's name changed (EffectiveSource).
inline constexpr const char* kCopernicusSourceDefault =
    "https://copernicus-dem-30m.s3.amazonaws.com/";
inline constexpr const char* kUsgsSourceDefault =
    "https://prd-tnm.s3.amazonaws.com/StagedProducts/Elevation/";

// The setting that holds the source of `type` ("USGS source" for both NED products), and its
// default.
const char* SourceSettingName(DataType type);
const char* SourceDefault(DataType type);

// The source a fetch uses: the stored text, or the default when nothing is stored; for GLO-90
// "copernicus-dem-30m" in it becomes "copernicus-dem-90m".
std::string EffectiveSource(DataType type, const std::string& stored);

// What is wrong with a source prefix, as the whole text of a "Kestrune Error" box naming the
// setting; nullopt when it may be used. A usable prefix is "https://", a host name or address
// (IPv6 in brackets) with an optional ":port", and a path ending in "/"; it holds no user name
// or password, no query and no fragment, so a setting can neither carry credentials nor turn a
// tile's URL into some other request. The box never repeats the value, which might hold a
// password someone typed into it.
std::optional<std::string> CheckSourcePrefix(const std::string& settingName,
                                             const std::string& prefix);

// Only what is wrong with a non-empty prefix, as the end of a sentence that begins with where it
// came from ("must begin with https://"); nullopt when it may be used.
std::optional<std::string> SourcePrefixProblem(const std::string& prefix);

// Whether an NLCD source names a coverage service (its path, before any query, ends in "/wcs")
// rather than a prefix of ZIP tiles.
bool IsCoverageService(const std::string& source);

// What is wrong with a non-empty source of `type`, like SourcePrefixProblem; an NLCD source may
// also be a coverage service: "https://", host, a path ending in "/wcs" and an optional query,
// with no credentials and no fragment.
std::optional<std::string> SourceProblem(DataType type, const std::string& source);

// CheckSourcePrefix for the setting `settingName`, which for the NLCD source accepts a coverage
// service too.
std::optional<std::string> CheckSourceSetting(const std::string& settingName,
                                              const std::string& source);

// The same check for the source a fetch of `type` would use; its empty text is reported as "No
// source is set for ..." with the product's name.
std::optional<std::string> CheckSource(DataType type, const std::string& prefix);

} // namespace planning
