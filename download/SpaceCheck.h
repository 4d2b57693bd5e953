#pragma once
// Whether the output directory can hold a fetch before it starts: a fetch that fills the disk
// half way loses the user's time and leaves tiles that failed for no reason of their own.

#include "download/TileJob.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace download {

// About what one tile's result takes on disk (the unpacked or converted raster).
std::int64_t ResultBytes(DataType type);

// The most the fetch of `jobs` holds on disk at once: every result, plus the downloads that can
// exist together (five in transfer and ten waiting for or in a worker), each at planning's
// estimate.
std::int64_t BytesNeeded(const std::deque<TileJob>& jobs);

// The bytes an unprivileged writer may still put into `directory`'s file system, or nullopt when
// they cannot be read.
std::optional<std::int64_t> FreeBytesOnDisk(const std::string& directory);

// Where SpaceProblem reads the free bytes: FreeBytesOnDisk unless replaced. Tests put a fixed
// answer here so that what they check does not depend on the disk of the machine they run on.
// Returns the source it replaces.
using FreeBytesSource = std::optional<std::int64_t> (*)(const std::string& directory);
FreeBytesSource SetFreeBytesSource(FreeBytesSource source);

// Why `directory` cannot take `needed` more bytes, or nullopt. A directory whose free space
// cannot be read is not refused: the transfers then say what goes wrong.
std::optional<std::string> SpaceProblem(const std::string& directory, std::int64_t needed);

} // namespace download
