#pragma once
// A TIFF opened with libtiff for the checks: quietly (what libtiff would print about a body
// that is no tile, the check says in its own words), as GDAL opens one (the blocks' offsets and
// sizes read when asked for, the file not mapped), its errors counted where asked.

#include <tiffio.h>

#include <memory>
#include <string>

namespace postprocess_detail {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// `errors`, when given, counts every error libtiff raises on the handle while it lives.
TiffPtr OpenTiffQuietly(const std::string& path, int* errors = nullptr);

} // namespace postprocess_detail
