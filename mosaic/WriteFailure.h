#pragma once
// A raster that cannot be written is told by its cause, as the system gave it for GDAL's first
// failed write ("disk full", "permission denied"), not by the read that failed after it; and a
// folder too small for the raster says so before anything is written.

#include "mosaic/GdalSupport.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace mosaic_detail {

// Why the folder of `output` cannot take a raster of `cellBytes` uncompressed, "" when it can
// (or when its free space cannot be read). The estimate allows for compression to half and
// for overviews.
std::string SpaceProblem(const std::filesystem::path& output, std::int64_t cellBytes);

// The cause of a failed write in a user's words: "disk full", "permission denied", or the
// system's own text for `error`; a folder with no free space left is full whatever was said.
std::string WriteCause(int error, const std::filesystem::path& output);

// The sentence for a raster of the box that could not be written.
std::string WriteFailure(const GdalMessages& messages, const std::filesystem::path& output);

} // namespace mosaic_detail
