#pragma once
// An entry's record on disk: a few "name value" lines beside the body, replaced in one rename.
// Private to cache/.

#include "cache/TileCache.h"

#include <optional>
#include <string>

namespace cache_detail {

// The record in `path`; nullopt when it is missing, a link, or not a record of this store.
std::optional<cache::EntryRecord> ReadEntry(const std::string& path);

// A new temporary name beside `path` that starts with its own ("tiles/.<key>.entry-<unique>.tmp"),
// so that whoever holds the key's lock knows the temporary as the key's.
std::string TemporaryBeside(const std::string& path);

// Writes `record` as `path` through a temporary name beside it, readable by the user alone
// when `ownerOnly` (else as the umask lets): 0, or the errno of the failure. EINVAL when a field
// holds a line break (a record it would not read back).
[[nodiscard]] int WriteEntry(const std::string& path, const cache::EntryRecord& record,
                             bool ownerOnly);

} // namespace cache_detail
