#pragma once
// The text layout of the per-user store: "[key]" lines open a key, "name=value" lines give its
// values, "#" and ";" lines are comments; names and values escape what the layout needs.
// Private to platform/: Registry.cpp reads and writes the file through it.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

using Store = std::map<std::string, std::map<std::string, std::string>>;

struct ParsedStore {
    Store store;
    // The lines (counted from 1) that were skipped because they are not part of the layout.
    std::vector<std::size_t> badLines;
};

// Every good line counts; a bad line costs only itself, except that a bad "[key]" line also
// costs the values under it, which would otherwise land in the key before it.
ParsedStore ParseStore(std::string_view content);

std::string SerializeStore(const Store& store);

} // namespace platform::detail
