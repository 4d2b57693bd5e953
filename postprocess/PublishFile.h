#pragma once
// Putting a checked tile file in place so that its name appears only when it is complete.

#include <filesystem>
#include <optional>
#include <string>

namespace postprocess_detail {

// Puts the file `source` at `destination` (creating its folder) under a hidden temporary name
// first, then renames it, so the name appears only complete; `source` stays. Returns what went
// wrong, nullopt when it is in place.
std::optional<std::string> PublishFileCopy(const std::string& source,
                                           const std::filesystem::path& destination);

// Writes `text` as `path` under a new hidden name beside it, then renames it over whatever is
// there: a link planted at either name is replaced, never followed, and a crash leaves the old
// file or the new one. Returns what went wrong, nullopt when it is in place.
std::optional<std::string> WriteFileReplacing(const std::filesystem::path& path,
                                              const std::string& text);

// Writes `text` as `path` unless something is there already, atomically like PublishFileCopy.
std::optional<std::string> WriteFileOnce(const std::filesystem::path& path,
                                         const std::string& text);

} // namespace postprocess_detail
