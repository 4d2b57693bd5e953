#pragma once
// Whether the output directory can hold a fetch before it starts: a fetch that fills the disk
// half way loses the user's time and leaves tiles that failed for no reason of their own.

#include "download/TileJob.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// About what one tile's result takes on disk (the unpacked or converted raster).
std::int64_t ResultBytes(DataType type);

// The most the fetch of `jobs` holds on disk at once: every result, plus the downloads that can
// exist together (five in transfer and ten waiting for or in a worker), each at planning's
// estimate.
std::int64_t BytesNeeded(const std::deque<TileJob>& jobs);

// Why `directory` cannot take `needed` more bytes, or nullopt. A directory whose free space
// cannot be read is not refused: the transfers then say what goes wrong.
std::optional<std::string> SpaceProblem(const std::string& directory, std::int64_t needed);
