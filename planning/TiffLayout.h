#pragma once
// Whether a TIFF on disk holds every block its directories point to, read from its directories
// alone (a few kilobytes, no raster library): a GeoTIFF cut short by a full disk, a crash or a
// copy that stopped is told from a whole one before anything tries to read its cells.

#include <filesystem>
#include <string>

namespace planning {

// Why the TIFF at `path` cannot be read whole: not a TIFF, a directory that cannot be read, or
// blocks (tiles or strips, of the image and of every overview in its chain) that end past the
// file's end ("cut short (N of M bytes)"), each said so that it follows "is". Empty when every
// block lies within the file.
std::string TiffLayoutProblem(const std::filesystem::path& path);

} // namespace planning
