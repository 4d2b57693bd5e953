/*
 * Judges whether the result of a planned tile is missing, a usable tile or bad, and moves bad ones
 * out of the way. InspectTileOnDisk first looks whether anything is at the result path, then
 * Problem picks the check for the tile's data type; an empty text means no fault was found. The
 * checks compare sizes, headers and layout and do not look at cell values. Nothing is remembered
 * between calls, so each one reads the disk afresh.
 */
#include "planning/TileOnDisk.h"

#include "planning/TiffLayout.h"
#include "platform/Utf8Path.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace planning {

namespace fs = std::filesystem;

namespace {

std::string BaseName(const std::string& path) {
    return platform::Utf8FromPath(platform::PathFromUtf8(path).filename());
}

bool IsTiff(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    if (!in.read(head, sizeof head))
        return false;
    // The length is given here and in the comparisons because each signature contains a zero byte,
    // at which a plain C string would end.
    const std::string magic(head, sizeof head);
    // Classic TIFF and BigTIFF, in either byte order.
    return magic == std::string("II*\0", 4) || magic == std::string("MM\0*", 4) ||
           magic == std::string("II+\0", 4) || magic == std::string("MM\0+", 4);
}

// The rows and columns a GridFloat header names; 0 for what it does not name.
struct HeaderSize {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
};
HeaderSize ReadHeaderSize(const fs::path& header) {
    HeaderSize size;
    std::ifstream in(header);
    std::string line;
    // The limit of 64 lines keeps a large file that is no header from being read to its end.
    for (int lines = 0; lines < 64 && std::getline(in, line); ++lines) {
        std::istringstream words(line);
        std::string key;
        long long value = 0;
        // Lines whose second word is no number, such as a byte order, are passed over, as are
        // sizes of zero or less, so a bad size is treated like one not named.
        if (!(words >> key >> value) || value <= 0)
            continue;
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "ncols")
            size.columns = value;
        else if (key == "nrows")
            size.rows = value;
    }
    return size;
}

std::string HgtProblem(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return "not a file";
    const std::uintmax_t bytes = fs::file_size(path, ec);
    if (ec || bytes == 0)
        return "an empty file";
    // The side is worked out from the size and then multiplied back, because rounding alone would
    // accept near misses. 25,934,402 bytes give a side of 3601 and match; 25,934,400 also round to
    // 3601 but fail the comparison.
    const auto side = static_cast<std::uintmax_t>(std::llround(std::sqrt(bytes / 2.0)));
    if (side < 2 || 2 * side * side != bytes)
        return std::to_string(bytes) + " bytes, not a square grid of 16-bit samples";
    return {};
}

std::string GridFloatFolderProblem(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "not a folder";
    return GridFloatProblem(platform::Utf8FromPath(folder),
                            platform::Utf8FromPath(folder.filename()));
}

// A coverage service leaves one raster named after its folder,
// NLCD2021_N36W99/NLCD2021_N36W99.tif, which can be checked by layout. Otherwise the names inside
// are not assumed, and one non-empty file at any depth is enough.
std::string NlcdProblem(const fs::path& folder, bool fromCoverageService) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "not a folder";
    if (fromCoverageService) {
        const std::string tif = folder.filename().string() + ".tif";
        if (!IsTiff(folder / tif))
            return "no TIFF " + tif;
        if (const std::string problem = TiffLayoutProblem(folder / tif); !problem.empty())
            return tif + " " + problem;
        return {};
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        std::error_code entryError;
        if (entry.is_regular_file(entryError) && entry.file_size(entryError) > 0)
            return {};
    }
    return "an empty folder";
}

// Expects the result to exist; InspectTileOnDisk makes sure of that, otherwise a missing tile
// would be described as a faulty one.
std::string Problem(const PlannedTile& tile) {
    const fs::path path = platform::PathFromUtf8(ResultOnDisk(tile));
    switch (tile.dataType) {
    case Srtm1:
        return HgtProblem(path);
    case Ned1:
    case Ned13:
        return GridFloatFolderProblem(path);
    case Nlcd2021:
        return NlcdProblem(path, tile.fromCoverageService);
    case Cop30:
    case Cop90:
        // Its directories and block ends only: the cells were checked when it was kept.
        return IsTiff(path) ? TiffLayoutProblem(path) : "not a TIFF";
    }
    return {};
}

} // namespace

// A path whose status cannot be read counts as Missing too, so Bad is said only of something that
// was found.
TileOnDisk InspectTileOnDisk(const PlannedTile& tile) {
    std::error_code ec;
    const fs::file_status status = fs::status(platform::PathFromUtf8(ResultOnDisk(tile)), ec);
    if (ec || !fs::exists(status))
        return TileOnDisk::Missing;
    return Problem(tile).empty() ? TileOnDisk::Tile : TileOnDisk::Bad;
}

// Gives, for example, "N38W105.hgt: an empty file"; the text is empty for a tile that is missing
// or whole.
std::string BadTileReason(const PlannedTile& tile) {
    if (InspectTileOnDisk(tile) != TileOnDisk::Bad)
        return {};
    return BaseName(tile.resultPath) + ": " + Problem(tile);
}

// The folder and the base name are separate, so files can be checked in a folder that is not named
// after them. A raster of 3612 x 3612 cells of 4 bytes must hold exactly 52,186,176 bytes, so both
// a shorter and a longer one are refused.
std::string GridFloatProblem(const std::string& folderName, const std::string& name) {
    std::error_code ec;
    const fs::path folder = platform::PathFromUtf8(folderName);
    const fs::path header = folder / (name + ".hdr"), raster = folder / (name + ".flt");
    if (!fs::is_regular_file(header, ec) || !fs::is_regular_file(raster, ec))
        return "no " + name + ".flt with its .hdr";
    const HeaderSize size = ReadHeaderSize(header);
    const std::uintmax_t bytes = fs::file_size(raster, ec);
    if (size.columns <= 0 || size.rows <= 0)
        return name + ".hdr names no rows and columns";
    const auto expected = static_cast<std::uintmax_t>(size.columns * size.rows * 4);
    if (ec || bytes != expected)
        return name + ".flt holds " + std::to_string(bytes) + " bytes, not " +
               std::to_string(size.rows) + " x " + std::to_string(size.columns) + " x 4";
    return {};
}

// Inspects again before moving, so a tile that is whole or gone by now is left alone.
bool SetBadTileAside(const PlannedTile& tile) {
    return InspectTileOnDisk(tile) == TileOnDisk::Bad && SetUnreadableTileAside(tile);
}

// Moves whatever lies at the result path without judging it, for callers that already know it to
// be unusable. Once it has succeeded the path is free and the tile counts as Missing.
bool SetUnreadableTileAside(const PlannedTile& tile) {
    const fs::path result = platform::PathFromUtf8(ResultOnDisk(tile));
    const fs::path bad = platform::PathFromUtf8(ResultOnDisk(tile) + ".bad");
    std::error_code ec;
    // An earlier ".bad" has to go first, since a folder cannot be renamed onto one that still has
    // contents. Its error is not kept: the rename sets `ec` anew and alone decides the return
    // value.
    fs::remove_all(bad, ec);
    fs::rename(result, bad, ec);
    return !ec;
}

} // namespace planning
