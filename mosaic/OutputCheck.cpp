/*
 * Answers questions about an output path: where its mask of filled cells goes, whether it is a
 * VRT, and whether its name and folder can be used.
 */
#include "mosaic/Mosaic.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace mosaic {

namespace {

std::string Lowercase(std::string text) {
    // Taken as unsigned char because tolower is undefined for the negative values a plain char can
    // hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

fs::path FilledMaskPath(const fs::path& output) {
    fs::path mask = output;
    // Only the last extension is replaced: box.v2.tif gives box.v2.filled.tif, while box.tif and
    // box.vrt share one mask.
    return mask.replace_extension(".filled.tif");
}

bool IsVrtOutput(const fs::path& output) {
    return Lowercase(output.extension().string()) == ".vrt";
}

// Returns an empty string when nothing stands in the way.
std::string CheckMosaicOutput(const fs::path& output) {
    if (output.empty() || !output.has_filename())
        return "Name a file for the raster of the box.";
    const std::string extension = Lowercase(output.extension().string());
    if (extension != ".tif" && extension != ".tiff" && extension != ".vrt" && extension != ".flt")
        return "The raster of the box must be a .tif, .tiff, .vrt or .flt file: " + output.string();
    std::error_code ec;
    if (fs::is_directory(output, ec))
        return "The raster of the box would replace a folder: " + output.string();
    // A bare file name has no parent path and means the current folder.
    const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    if (!fs::is_directory(folder, ec))
        return "The folder for the raster of the box does not exist: " + folder.string();
    return {};
}

} // namespace mosaic
