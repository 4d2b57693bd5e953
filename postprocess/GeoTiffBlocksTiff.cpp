// The verdict on a TIFF's blocks read from its own directories with libtiff: DEFLATE blocks (the
// products' own) are inflated by BlockInflater, which proves the checksum libtiff's decoder
// skips; blocks of any other compression are decoded by libtiff on this thread, so that every
// error it raises is counted.

#include "postprocess/GeoTiffBlocks.h"
#include "postprocess/TiffFile.h"

#include "platform/Utf8Path.h"

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <system_error>
#include <vector>

namespace postprocess_detail {

namespace {

int CountError(TIFF*, void* errors, const char*, const char*, va_list) {
    if (errors)
        ++*static_cast<int*>(errors);
    return 1;
}

int Silently(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// A file holds a handful of images: the image, its overviews and maybe their masks. A chain of
// directories far longer is no tile (and libtiff stops a loop in it by itself).
constexpr int MostImages = 64;

// More blocks than any product's tile has by orders of magnitude, fewer than a hostile
// directory could claim.
constexpr std::uint32_t MostBlocks = 1u << 22;

// A tile's block, unpacked, is megabytes at most.
constexpr std::uint64_t MostBlockBytes = 1u << 30;

struct Layout {
    int image = 0;
    std::uint32_t columns = 0, rows = 0;
    bool tiled = false;
    std::uint32_t blockRows = 0; // a tile's rows, or a strip's
    std::uint32_t blocksPerPlane = 0;
    std::uint32_t blocksAcross = 1;
    std::uint32_t count = 0;
};

bool LayoutOf(TIFF* tiff, int image, Layout& layout) {
    layout.image = image;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.columns) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.rows) != 1 || layout.columns == 0 ||
        layout.rows == 0 || layout.columns > (1u << 30) || layout.rows > (1u << 30))
        return false;
    layout.tiled = TIFFIsTiled(tiff) != 0;
    layout.count = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (layout.count == 0 || layout.count > MostBlocks)
        return false;
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint32_t planes =
        planar == PLANARCONFIG_SEPARATE ? std::max<std::uint16_t>(1, samples) : 1;
    layout.blocksPerPlane = std::max(1u, layout.count / planes);
    if (layout.tiled) {
        std::uint32_t blockColumns = 0;
        if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &blockColumns) != 1 ||
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.blockRows) != 1 || blockColumns == 0 ||
            layout.blockRows == 0)
            return false;
        layout.blocksAcross = (layout.columns + blockColumns - 1) / blockColumns;
    } else {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        layout.blockRows = std::clamp<std::uint32_t>(rowsPerStrip, 1, layout.rows);
    }
    return true;
}

// The rows block `index` holds, counted from 1.
std::pair<int, int> RowsOf(const Layout& layout, std::uint32_t index) {
    const std::uint32_t inPlane = index % layout.blocksPerPlane;
    const std::uint64_t first = std::uint64_t{inPlane / layout.blocksAcross} * layout.blockRows;
    const std::uint64_t last = std::min<std::uint64_t>(first + layout.blockRows, layout.rows);
    return {static_cast<int>(std::min<std::uint64_t>(first, layout.rows - 1) + 1),
            static_cast<int>(last)};
}

std::string Damaged(const Layout& layout, std::uint32_t index) {
    const auto [first, last] = RowsOf(layout, index);
    return DamagedRows(layout.image, static_cast<int>(layout.columns),
                       static_cast<int>(layout.rows), first, last);
}

// A predictor undoes a difference of cells of its own kind only; libtiff would refuse any
// other when decoding, which the DEFLATE check below does not ask it to do.
std::optional<std::string> PredictorProblem(TIFF* tiff, const Layout& layout) {
    std::uint16_t predictor = PREDICTOR_NONE, bits = 1, format = SAMPLEFORMAT_UINT;
    if (TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor) != 1)
        return std::nullopt;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    const bool fits = predictor == PREDICTOR_NONE ||
                      (predictor == PREDICTOR_HORIZONTAL &&
                       (bits == 8 || bits == 16 || bits == 32 || bits == 64)) ||
                      (predictor == PREDICTOR_FLOATINGPOINT && format == SAMPLEFORMAT_IEEEFP &&
                       (bits == 16 || bits == 24 || bits == 32 || bits == 64));
    if (fits)
        return std::nullopt;
    return DamagedRows(layout.image, static_cast<int>(layout.columns),
                       static_cast<int>(layout.rows), 1, static_cast<int>(layout.rows)) +
           " (predictor " + std::to_string(predictor) + " for " + std::to_string(bits) +
           "-bit cells)";
}

// The image's DEFLATE blocks, added to `deflated` for the inflater; the reason when their map
// itself is damaged.
std::optional<std::string> DeflateProblem(TIFF* tiff, const Layout& layout,
                                          std::vector<DeflateImage>& deflated) {
    DeflateImage image;
    image.index = layout.image;
    image.columns = static_cast<int>(layout.columns);
    image.rows = static_cast<int>(layout.rows);
    const std::uint64_t whole = layout.tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    if (whole == 0 || whole > MostBlockBytes)
        return Damaged(layout, 0);
    image.blocks.reserve(layout.count);
    for (std::uint32_t index = 0; index < layout.count; ++index) {
        int failed = 0;
        StoredBlock block;
        block.offset = TIFFGetStrileOffsetWithErr(tiff, index, &failed);
        block.size = TIFFGetStrileByteCountWithErr(tiff, index, &failed);
        if (failed)
            return Damaged(layout, index);
        if (block.offset == 0 && block.size == 0)
            continue; // a sparse block, read as empty cells
        const auto [first, last] = RowsOf(layout, index);
        block.firstRow = first;
        block.lastRow = last;
        block.whole = static_cast<std::size_t>(whole);
        // A file's last strip holds only the rows left; a tile is always whole.
        block.least = layout.tiled ? block.whole
                                   : static_cast<std::size_t>(TIFFVStripSize64(
                                         tiff, static_cast<std::uint32_t>(last - first + 1)));
        image.blocks.push_back(block);
    }
    deflated.push_back(std::move(image));
    return std::nullopt;
}

// Any other compression (or none): libtiff decodes each block here and counts its errors.
std::optional<std::string> DecodedProblem(TIFF* tiff, std::uint64_t fileBytes, const Layout& layout,
                                          const int& errors) {
    const std::uint64_t whole = layout.tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    if (whole == 0 || whole > MostBlockBytes)
        return Damaged(layout, 0);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(whole));
    for (std::uint32_t index = 0; index < layout.count; ++index) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, index, &failed);
        const std::uint64_t size = TIFFGetStrileByteCountWithErr(tiff, index, &failed);
        if (failed)
            return Damaged(layout, index);
        if (offset == 0 && size == 0)
            continue;
        if (offset == 0 || size == 0 || offset > fileBytes || size > fileBytes - offset)
            return Damaged(layout, index);
        const int before = errors;
        const tmsize_t read =
            layout.tiled
                ? TIFFReadEncodedTile(tiff, index, buffer.data(), static_cast<tmsize_t>(whole))
                : TIFFReadEncodedStrip(tiff, index, buffer.data(), static_cast<tmsize_t>(whole));
        if (read < 0 || errors != before)
            return Damaged(layout, index);
    }
    return std::nullopt;
}

// What is wrong with image `image` as far as its directory and its blocks of other compressions
// tell; its DEFLATE blocks go to the walk, to be inflated with every other image's.
std::optional<std::string> ImageProblem(TIFF* tiff, std::uint64_t fileBytes, int image,
                                        const int& errors, bool decodeOthers, ImageWalk& walk) {
    Layout layout;
    if (!LayoutOf(tiff, image, layout))
        return image == 0 ? "cut short or damaged: its blocks cannot be found"
                          : "cut short or damaged: its overview " + std::to_string(image) +
                                " cannot be read";
    if (auto problem = PredictorProblem(tiff, layout))
        return problem;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE)
        return DeflateProblem(tiff, layout, walk.deflated);
    if (!decodeOthers) {
        walk.othersSkipped = true;
        return std::nullopt;
    }
    return DecodedProblem(tiff, fileBytes, layout, errors);
}

} // namespace

TiffPtr OpenTiffQuietly(const std::string& path, int* errors) {
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CountError, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Silently, nullptr);
    return TiffPtr(TIFFOpenExt(path.c_str(), "rDOm", options.get()));
}

namespace {

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) {
    return -1;
}

int CloseNothing(thandle_t) {
    return 0;
}

int MapNothing(thandle_t, void**, toff_t*) {
    return 0;
}

void UnmapNothing(thandle_t, void*, toff_t) {
}

} // namespace

TiffPtr OpenTiffQuietly(const char* name, thandle_t handle, TIFFReadWriteProc read,
                        TIFFSeekProc seek, TIFFSizeProc size, int* errors) {
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CountError, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Silently, nullptr);
    return TiffPtr(TIFFClientOpenExt(name, "rDOm", handle, read, RefuseWrite, seek, CloseNothing,
                                     size, MapNothing, UnmapNothing, options.get()));
}

ImageWalk WalkImages(TIFF* tiff, std::uint64_t fileBytes, const int& errors, bool decodeOthers) {
    ImageWalk walk;
    for (int image = 0;; ++image) {
        if (image > 0) {
            if (TIFFLastDirectory(tiff))
                break;
            if (image == MostImages || TIFFReadDirectory(tiff) != 1) {
                walk.problem = "cut short or damaged: the directory of its overview " +
                               std::to_string(image) + " cannot be read";
                break;
            }
        }
        walk.problem = ImageProblem(tiff, fileBytes, image, errors, decodeOthers, walk);
        if (walk.problem)
            break;
    }
    return walk;
}

// No tag is declared here: the blocks need none, and this also runs inside the raster module,
// where GDAL opens TIFFs on other threads while a declaration would change libtiff's one chain
// of them.
BlocksVerdict GeoTiffBlocksVerdict(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t fileBytes = std::filesystem::file_size(platform::PathFromUtf8(path), ec);
    if (ec)
        return {true, "cannot be read (" + ec.message() + ")"};
    int errors = 0;
    TiffPtr tiff = OpenTiffQuietly(path, &errors);
    if (!tiff)
        return {true, "cut short or damaged: its directory cannot be read"};
    const ImageWalk walk = WalkImages(tiff.get(), fileBytes, errors, true);
    tiff.reset();
    // The DEFLATE blocks of the images before the first other problem are inflated together
    // here; a damaged one among them comes first in the file, so its reason wins.
    if (auto damaged = DeflateBlocksProblem(path, walk.deflated))
        return {true, damaged};
    return {true, walk.problem};
}

} // namespace postprocess_detail
