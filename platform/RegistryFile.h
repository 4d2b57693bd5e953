#pragma once
// The file operations under the per-user store: a bounded read that never blocks, the atomic
// replace, and the copies kept of a damaged file. Private to platform/.

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform::detail {

enum class FileState {
    Read,    // `text` holds the whole file
    Missing, // there is no file (nor, perhaps, its folder)
    Refused, // there is something, but not a regular file that could be read within the limit
};

struct FileContent {
    FileState state = FileState::Missing;
    std::string text;
    std::string problem; // what was wrong, for a Refused file
};

// Opens without blocking (a FIFO in its place must not hang the program), refuses anything but
// a regular file, and reads at most `maxBytes`: a larger file is refused without being read.
FileContent ReadStoreFile(const std::filesystem::path& path, std::size_t maxBytes);

// Writes `content` beside `path` and renames it over `path`, so a crash leaves either the old
// file or the new one, never half of one.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& content);

// Renames `path` to "<path>.damaged-<UTC time>" (with "-2", "-3", ... when that name is taken),
// never replacing an existing file. False when it could not be moved; `kept` is its new name.
bool KeepDamagedCopy(const std::filesystem::path& path, std::filesystem::path& kept);

} // namespace platform::detail
