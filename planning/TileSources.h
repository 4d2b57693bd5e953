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

// Used when the store holds no value (or an empty one). NLCD has none: its tiles come only
// from a mirror the user names.
inline constexpr const char* kSrtmSourceDefault = "https://step.esa.int/auxdata/dem/SRTMGL1/";
inline constexpr const char* kNlcdSourceDefault = "";
inline constexpr const char* kUsgsSourceDefault =
    "https://prd-tnm.s3.amazonaws.com/StagedProducts/Elevation/";

// The setting that holds the source of `type` ("USGS source" for both NED products), and its
// default.
const char* SourceSettingName(DataType type);
const char* SourceDefault(DataType type);

// The prefix a fetch uses: the stored text, or the default when nothing is stored.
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

// The same check for the source a fetch of `type` would use; its empty text is reported as "No
// source is set for ..." with the product's name.
std::optional<std::string> CheckSource(DataType type, const std::string& prefix);

} // namespace planning
