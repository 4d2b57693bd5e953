#pragma once
// Our own verdict on a GeoTIFF's blocks before a tile is published: every block of every image
// in the file (the image, its overviews, a mask) is decoded, a DEFLATE block's length and
// Adler-32 checksum proved, a predictor checked against the cells it must undo. No decoder's
// word is taken on trust: GDAL, for one, reads a block whose checksum is wrong as good, decodes
// in threads whose errors its caller never sees, and never looks at overviews it is not asked
// for. A tile any of whose blocks fails is damaged, and the reason says where.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace postprocess_detail {

// One block as stored: where its bytes lie, what it must inflate to, the image rows it holds.
struct StoredBlock {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::size_t least = 0; // the fewest bytes it may inflate to (a last strip's rows)
    std::size_t whole = 0; // the most
    int firstRow = 0;      // counted from 1
    int lastRow = 0;
};

// The DEFLATE blocks of one image of the file: 0 the image itself, then its overviews.
struct DeflateImage {
    int index = 0;
    int columns = 0;
    int rows = 0;
    std::vector<StoredBlock> blocks; // sparse blocks (offset and size 0) left out
};

// The reason given for damage in rows `firstRow` to `lastRow` of image `image` (counted as
// above) of size `columns` x `rows`: one wording for every check.
std::string DamagedRows(int image, int columns, int rows, int firstRow, int lastRow);

// Inflates every block of `images` (in the file's order) from `path`; the reason for the first
// that lies outside the file, is damaged, or inflates to a length it may not have. A check that
// runs alone shares the blocks of all the images out to idle cores at once.
std::optional<std::string> DeflateBlocksProblem(const std::string& path,
                                                const std::vector<DeflateImage>& images);

struct BlocksVerdict {
    bool decided = false;               // false: this build cannot read the file's blocks itself
    std::optional<std::string> problem; // when decided: what is damaged, or none
};

// The verdict on every block of every image of the TIFF `path`, from its own directories.
// Undecided only in a build without libtiff.
BlocksVerdict GeoTiffBlocksVerdict(const std::string& path);

} // namespace postprocess_detail
