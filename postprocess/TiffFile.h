#pragma once
// A TIFF opened with libtiff for the checks: quietly (what libtiff would print about a body
// that is no tile, the check says in its own words), as GDAL opens one (the blocks' offsets and
// sizes read when asked for, the file not mapped), its errors counted where asked.

#include "postprocess/GeoTiffBlocks.h"

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace postprocess_detail {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// `errors`, when given, counts every error libtiff raises on the handle while it lives.
TiffPtr OpenTiffQuietly(const std::string& path, int* errors = nullptr);

// The same for a TIFF read through `procs` (TIFFClientOpenExt's), `handle` passed to them.
TiffPtr OpenTiffQuietly(const char* name, thandle_t handle, TIFFReadWriteProc read,
                        TIFFSeekProc seek, TIFFSizeProc size, int* errors);

// The images of `tiff` as the verdict on its blocks walks them: the DEFLATE blocks of the images
// before the first problem, and that problem (a directory or a map of blocks that cannot be
// read, a predictor that does not fit, a block of another compression that does not decode).
// Without `decodeOthers` an image of another compression is only noted.
struct ImageWalk {
    std::vector<DeflateImage> deflated;
    std::optional<std::string> problem;
    bool othersSkipped = false;
};
ImageWalk WalkImages(TIFF* tiff, std::uint64_t fileBytes, const int& errors, bool decodeOthers);

} // namespace postprocess_detail
