// Broken GeoTIFFs crafted as a server or a disk could damage them: every block of every image in
// the file counts, its overviews included, and a block whose stream is damaged, whose checksum
// is wrong or that a decoding thread fails on keeps the tile from being published. Sound files
// of every layout the products use are published.

#include "planning/CoverageRequest.h"
#include "postprocess/GeoTiffBlocks.h"
#include "postprocess/GeoTiffStream.h"
#include "tests/postprocess/PostprocessTesting.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gdal.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;
using postprocess_testing::CopernicusPlan;
using postprocess_testing::CoveragePlan;
using postprocess_testing::PostprocessTest;

namespace {

// The tile N45 E006 as published: 1200 x 1200 Float32 cells in WGS 84, 256-cell DEFLATE blocks.
fixtures::NedOptions Copernicus() {
    fixtures::NedOptions options;
    options.west = 6;
    options.north = 46;
    options.width = options.height = 1200;
    options.cellSize = 1.0 / 1200;
    options.projection = "EPSG:4326";
    return options;
}

// Internal overviews of a half and a quarter, compressed as the image.
void AddOverviews(const std::string& path) {
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_Update);
    ASSERT_NE(dataset, nullptr);
    int levels[] = {2, 4};
    ASSERT_EQ(GDALBuildOverviews(dataset, "AVERAGE", 2, levels, 0, nullptr, nullptr, nullptr),
              CE_None);
    GDALClose(dataset);
}

void MakeCopernicus(const std::string& path, const fixtures::NedOptions& options,
                    bool overviews = false) {
    fixtures::MakeNedGeoTiff(path, options);
    if (overviews)
        AddOverviews(path);
}

// The tile as the bucket serves it: a cloud-optimised GeoTIFF, every directory first, then the
// overviews' blocks, the smallest first, then the image's.
void MakeCloudOptimised(const std::string& path) {
    const std::string plain = path + ".plain.tif";
    MakeCopernicus(plain, Copernicus());
    GDALDatasetH source = GDALOpen(plain.c_str(), GA_ReadOnly);
    ASSERT_NE(source, nullptr);
    const char* arguments[] = {"-of",  "COG",           "-co", "COMPRESS=DEFLATE",
                               "-co",  "BLOCKSIZE=256", "-co", "PREDICTOR=3",
                               nullptr};
    GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(arguments), nullptr);
    GDALDatasetH written = GDALTranslate(path.c_str(), source, options, nullptr);
    GDALTranslateOptionsFree(options);
    ASSERT_NE(written, nullptr);
    GDALClose(written);
    GDALClose(source);
    fs::remove(plain);
}

// The coverage tile's whole envelope on the 30 m grid, in DEFLATE strips.
void MakeCoverage(const std::string& path, bool overviews = false) {
    const planning::AlbersEnvelope envelope = planning::CoverageTileEnvelope(36, -99);
    fixtures::NlcdOptions options;
    options.west = envelope.xMin;
    options.north = envelope.yMax;
    options.width = static_cast<int>(std::lround((envelope.xMax - envelope.xMin) / 30));
    options.height = static_cast<int>(std::lround((envelope.yMax - envelope.yMin) / 30));
    fixtures::MakeNlcdGeoTiff(path, options);
    if (overviews)
        AddOverviews(path);
}

struct StoredBlock {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Where the block (x, y) of the image (0) or of its overview `image` (1, 2) lies in the file.
StoredBlock BlockOf(const std::string& path, int image, int x, int y) {
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(dataset, nullptr);
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    if (image > 0)
        band = GDALGetOverview(band, image - 1);
    EXPECT_NE(band, nullptr);
    const std::string at = std::to_string(x) + "_" + std::to_string(y);
    const char* offset = GDALGetMetadataItem(band, ("BLOCK_OFFSET_" + at).c_str(), "TIFF");
    const char* size = GDALGetMetadataItem(band, ("BLOCK_SIZE_" + at).c_str(), "TIFF");
    StoredBlock block{offset ? std::strtoull(offset, nullptr, 10) : 0,
                      size ? std::strtoull(size, nullptr, 10) : 0};
    GDALClose(dataset);
    EXPECT_GT(block.size, 64u) << "block " << at << " of image " << image;
    return block;
}

// Turns `count` bytes at `at` of the file round, its length unchanged.
void Flip(const std::string& path, std::uint64_t at, int count) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes(static_cast<std::size_t>(count), '\0');
    file.seekg(static_cast<std::streamoff>(at));
    file.read(bytes.data(), count);
    for (char& byte : bytes)
        byte = static_cast<char>(~byte);
    file.seekp(static_cast<std::streamoff>(at));
    file.write(bytes.data(), count);
}

// The middle of a block's stream spoilt: what inflates of it is no longer what was stored.
void SpoilBlock(const std::string& path, int image, int x, int y) {
    const StoredBlock block = BlockOf(path, image, x, y);
    Flip(path, block.offset + block.size / 2, 16);
}

// Only the block's Adler-32 (its last four bytes) wrong: its stream inflates to the right
// length, so only the checksum tells.
void WrongChecksum(const std::string& path, int image, int x, int y) {
    const StoredBlock block = BlockOf(path, image, x, y);
    Flip(path, block.offset + block.size - 1, 1);
}

// The verdict the check as the bytes arrive reaches on the file, fed in pieces of uneven sizes
// (so that blocks begin and end inside pieces and across them) against the file's own size.
std::optional<std::optional<std::string>> VerdictAsItArrives(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    postprocess::GeoTiffStreamCheck check(bytes.size());
    const std::size_t pieces[] = {1, 4093, 65536 + 7, 1 << 20, 300};
    for (std::size_t at = 0, turn = 0; at < bytes.size(); ++turn) {
        const std::size_t size = std::min(pieces[turn % std::size(pieces)], bytes.size() - at);
        check.Feed(bytes.data() + at, size);
        at += size;
    }
    return check.Verdict();
}

struct Crafted {
    const char* what;
    planning::PlannedTile plan;
    std::function<void(const std::string&)> make;
    bool published;
    // The check as the bytes arrive must reach a verdict: the file's directories come first.
    // (Others may reach one too, or leave the file to the worker's check.)
    bool decidedAsItArrives = false;
};

class GeoTiffVerdictTest : public PostprocessTest {};

TEST_F(GeoTiffVerdictTest, EveryBlockOfEveryImageDecidesWhetherATileIsKept) {
    const planning::PlannedTile cop = CopernicusPlan();
    const planning::PlannedTile nlcd = CoveragePlan();
    const std::vector<Crafted> rows = {
        {"Copernicus as published", cop, [](auto& p) { MakeCopernicus(p, Copernicus()); }, true},
        {"Copernicus with overviews", cop, [](auto& p) { MakeCopernicus(p, Copernicus(), true); },
         true},
        {"Copernicus in DEFLATE strips", cop,
         [](auto& p) {
             fixtures::NedOptions options = Copernicus();
             options.blockSize = 0;
             MakeCopernicus(p, options);
         },
         true},
        {"Copernicus in LZW blocks with overviews", cop,
         [](auto& p) {
             fixtures::NedOptions options = Copernicus();
             options.compression = "LZW";
             MakeCopernicus(p, options, true);
         },
         true},
        {"Copernicus not compressed", cop,
         [](auto& p) {
             fixtures::NedOptions options = Copernicus();
             options.compression = "";
             MakeCopernicus(p, options);
         },
         true},
        {"a block's stream spoilt", cop,
         [](auto& p) {
             MakeCopernicus(p, Copernicus());
             SpoilBlock(p, 0, 2, 2);
         },
         false},
        {"a block's checksum wrong", cop,
         [](auto& p) {
             MakeCopernicus(p, Copernicus());
             WrongChecksum(p, 0, 4, 4);
         },
         false},
        {"the first block's checksum wrong", cop,
         [](auto& p) {
             MakeCopernicus(p, Copernicus());
             WrongChecksum(p, 0, 0, 0);
         },
         false},
        {"an overview's block spoilt", cop,
         [](auto& p) {
             MakeCopernicus(p, Copernicus(), true);
             SpoilBlock(p, 1, 1, 1);
         },
         false},
        {"the smallest overview's checksum wrong", cop,
         [](auto& p) {
             MakeCopernicus(p, Copernicus(), true);
             WrongChecksum(p, 2, 0, 0);
         },
         false},
        {"cut short in its overviews, the image whole", cop,
         [](auto& p) {
             MakeCopernicus(p, Copernicus(), true);
             const StoredBlock last = BlockOf(p, 2, 1, 1);
             fs::resize_file(p, last.offset + last.size / 2);
         },
         false},
        {"cut short in its image", cop,
         [](auto& p) {
             MakeCopernicus(p, Copernicus());
             fs::resize_file(p, fs::file_size(p) * 6 / 10);
         },
         false},
        // GDAL decodes the blocks of an LZW file in its own threads: their errors count too.
        {"an LZW block spoilt", cop,
         [](auto& p) {
             fixtures::NedOptions options = Copernicus();
             options.compression = "LZW";
             MakeCopernicus(p, options);
             SpoilBlock(p, 0, 3, 1);
         },
         false},
        {"an LZW overview's block spoilt", cop,
         [](auto& p) {
             fixtures::NedOptions options = Copernicus();
             options.compression = "LZW";
             MakeCopernicus(p, options, true);
             SpoilBlock(p, 1, 0, 1);
         },
         false},
        {"a strip's checksum wrong", cop,
         [](auto& p) {
             fixtures::NedOptions options = Copernicus();
             options.blockSize = 0;
             MakeCopernicus(p, options);
             WrongChecksum(p, 0, 0, 7);
         },
         false},
        {"not compressed, cut short", cop,
         [](auto& p) {
             fixtures::NedOptions options = Copernicus();
             options.compression = "";
             MakeCopernicus(p, options);
             fs::resize_file(p, fs::file_size(p) - 1000);
         },
         false},
        {"Copernicus cloud-optimised", cop, [](auto& p) { MakeCloudOptimised(p); }, true, true},
        {"cloud-optimised, an image block's checksum wrong", cop,
         [](auto& p) {
             MakeCloudOptimised(p);
             WrongChecksum(p, 0, 2, 2);
         },
         false, true},
        {"cloud-optimised, an overview spoilt and an image block", cop,
         [](auto& p) {
             MakeCloudOptimised(p);
             SpoilBlock(p, 1, 1, 0);
             SpoilBlock(p, 0, 3, 4);
         },
         false, true},
        {"cloud-optimised, cut short in its image", cop,
         [](auto& p) {
             MakeCloudOptimised(p);
             fs::resize_file(p, fs::file_size(p) * 9 / 10);
         },
         false, true},
        {"a coverage answer", nlcd, [](auto& p) { MakeCoverage(p); }, true},
        {"a coverage answer with overviews", nlcd, [](auto& p) { MakeCoverage(p, true); }, true},
        {"a coverage answer's strip checksum wrong", nlcd,
         [](auto& p) {
             MakeCoverage(p);
             WrongChecksum(p, 0, 0, 3);
         },
         false},
        {"a coverage answer's overview spoilt", nlcd,
         [](auto& p) {
             MakeCoverage(p, true);
             SpoilBlock(p, 1, 0, 0);
         },
         false},
    };
    for (const Crafted& row : rows) {
        SCOPED_TRACE(row.what);
        row.make(row.plan.fileName);
        if (HasFatalFailure())
            return; // the file could not be made
        // The check as the bytes arrive says what the check of the file says, or nothing.
        const auto streamed = VerdictAsItArrives(row.plan.fileName);
        EXPECT_TRUE(streamed.has_value() || !row.decidedAsItArrives);
        if (streamed) {
            EXPECT_EQ(*streamed,
                      postprocess_detail::GeoTiffBlocksVerdict(row.plan.fileName).problem);
        }
        testing::internal::CaptureStderr();
        const WorkerReport report = RunWorker(row.plan);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the check speaks in its reason";
        if (row.published) {
            EXPECT_TRUE(report.succeeded) << report.reason;
        } else {
            EXPECT_FALSE(report.succeeded);
            EXPECT_EQ(report.reason.rfind("cut short or damaged: ", 0), 0u) << report.reason;
            EXPECT_FALSE(fs::exists(row.plan.resultPath));
        }
        fs::remove_all("COP90");
        fs::remove_all("NLCD_2021");
    }
}

// However the blocks are shared out among threads, the reason names the first damage: the image
// before its overviews, an earlier block before a later one.
TEST_F(GeoTiffVerdictTest, TheFirstDamagedBlockIsNamed) {
    const planning::PlannedTile cop = CopernicusPlan();
    const struct {
        const char* what;
        std::function<void(const std::string&)> spoil;
        const char* reason;
    } rows[] = {
        {"two blocks of the image",
         [](auto& p) {
             WrongChecksum(p, 0, 4, 4);
             SpoilBlock(p, 0, 0, 1);
         },
         "cut short or damaged: rows 257 to 512 cannot be read"},
        {"the image and an overview",
         [](auto& p) {
             SpoilBlock(p, 1, 1, 1);
             SpoilBlock(p, 0, 2, 2);
         },
         "cut short or damaged: rows 513 to 768 cannot be read"},
        {"both overviews",
         [](auto& p) {
             WrongChecksum(p, 2, 0, 0);
             SpoilBlock(p, 1, 1, 1);
         },
         "cut short or damaged: rows 257 to 512 of its overview of 600 x 600 cells cannot be read"},
        {"an overview, then the file cut short",
         [](auto& p) {
             SpoilBlock(p, 1, 0, 0);
             const StoredBlock last = BlockOf(p, 2, 1, 1);
             fs::resize_file(p, last.offset + last.size / 2);
         },
         "cut short or damaged: rows 1 to 256 of its overview of 600 x 600 cells cannot be read"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MakeCopernicus(cop.fileName, Copernicus(), true);
        if (HasFatalFailure())
            return;
        row.spoil(cop.fileName);
        const WorkerReport report = RunWorker(cop);
        EXPECT_FALSE(report.succeeded);
        EXPECT_EQ(report.reason, row.reason);
        fs::remove_all("COP90");
    }
}

// A download that ends short of what the server announced is no file the stream can judge.
TEST_F(GeoTiffVerdictTest, AStreamShortOfItsAnnouncedSizeDecidesNothing) {
    const planning::PlannedTile cop = CopernicusPlan();
    MakeCloudOptimised(cop.fileName);
    if (HasFatalFailure())
        return;
    std::ifstream file(cop.fileName, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    postprocess::GeoTiffStreamCheck check(bytes.size() + 1);
    check.Feed(bytes.data(), bytes.size());
    EXPECT_FALSE(check.Verdict().has_value());
}

} // namespace
