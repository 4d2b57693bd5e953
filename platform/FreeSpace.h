#pragma once
// How much a folder's file system can still take.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The bytes this user may still write under `directory`; nullopt when it cannot be read.
std::optional<std::uint64_t> FreeBytes(const std::string& directory);

// The size of the file system `directory` lies on; nullopt when it cannot be read.
std::optional<std::uint64_t> DiskBytes(const std::string& directory);

} // namespace platform
