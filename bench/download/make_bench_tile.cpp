// Makes one tile of the download benchmark's set, at full size and about as compressible as
// real data: terrain with a little noise.
//
//   make_bench_tile srtm ARCHIVE CODE       an SRTM 1" archive holding CODE.hgt (3601 x 3601)
//   make_bench_tile ned TIFF NORTH WEST     a NED 1" GeoTIFF (3612 x 3612 Float32, DEFLATE)
//   make_bench_tile cop90 TIFF SOUTH WEST   a Copernicus GLO-90 tile below 50 degrees (1200 x
//                                           1200 Float32, DEFLATE, 3 to 4.5 MB as published)

#include "tests/support/fixtures/Fixtures.h"

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Smooth hills with a few metres of noise; `seed` makes each tile its own.
double Height(int row, int col, int side, unsigned& state, unsigned seed) {
    state = state * 1664525u + 1013904223u;
    const double x = col * 6.283 / side, y = row * 6.283 / side;
    return 1200 + 600 * std::sin(x * 1.7 + seed) * std::cos(y * 1.1) +
           120 * std::sin(x * 13 + y * 7) + static_cast<int>((state >> 28) & 7) - 3;
}

unsigned SeedOf(const std::string& text) {
    unsigned seed = 2166136261u;
    for (char c : text)
        seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
    return seed;
}

void MakeSrtm(const fs::path& archive, const std::string& code) {
    constexpr int side = 3601;
    const unsigned seed = SeedOf(code);
    unsigned state = seed;
    std::string bytes(static_cast<std::size_t>(side) * side * 2, '\0');
    std::size_t at = 0;
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) {
            const auto value = static_cast<std::uint16_t>(
                static_cast<std::int16_t>(Height(row, col, side, state, seed % 97)));
            bytes[at++] = static_cast<char>(value >> 8);
            bytes[at++] = static_cast<char>(value & 0xFF);
        }
    const fs::path folder = archive.string() + ".d";
    fs::create_directories(folder);
    fixtures::WriteFileBytes(folder / (code + ".hgt"), bytes);
    fixtures::MakeZipWithInfoZip(fs::absolute(archive), folder);
    fs::remove_all(folder);
}

struct DatasetCloser {
    void operator()(void* dataset) const { GDALClose(dataset); }
};

using DatasetPtr = std::unique_ptr<void, DatasetCloser>;

DatasetPtr CreateFloatTiff(const fs::path& tiff, int side, const double (&transform)[6],
                           const char* projection, const char* predictor) {
    GDALAllRegister();
    char compress[] = "COMPRESS=DEFLATE", tiled[] = "TILED=YES";
    char* options[] = {compress, tiled, const_cast<char*>(predictor), nullptr};
    DatasetPtr dataset(GDALCreate(GDALGetDriverByName("GTiff"), tiff.c_str(), side, side, 1,
                                  GDT_Float32, options));
    if (!dataset) {
        std::fprintf(stderr, "cannot create %s\n", tiff.c_str());
        std::exit(1);
    }
    double copy[6];
    std::copy(std::begin(transform), std::end(transform), copy);
    GDALSetGeoTransform(dataset.get(), copy);
    GDALSetProjection(dataset.get(), projection);
    return dataset;
}

// Heights of `side` x `side` cells with `noise` metres more of noise: the noise sets how well
// the tile compresses.
void WriteHeights(GDALDatasetH dataset, const fs::path& tiff, int side, double noise) {
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    const unsigned seed = SeedOf(tiff.filename().string());
    unsigned state = seed;
    std::vector<float> row(side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double height = Height(y, x, side, state, seed % 97);
            row[x] = static_cast<float>(height + ((state >> 20) & 255) / 256.0 +
                                        noise * ((state >> 12) & 255) / 256.0);
        }
        if (GDALRasterIO(band, GF_Write, 0, y, side, 1, row.data(), side, 1, GDT_Float32, 0, 0) !=
            CE_None) {
            std::fprintf(stderr, "cannot write %s\n", tiff.c_str());
            std::exit(1);
        }
    }
}

void MakeNed(const fs::path& tiff, double north, double west) {
    constexpr int side = 3612;
    const double cell = 1.0 / 3600;
    // Six cells of overlap on each side, as the published tiles have.
    const double transform[6] = {west - 6 * cell, cell, 0, north + 6 * cell, 0, -cell};
    DatasetPtr dataset =
        CreateFloatTiff(tiff, side, transform,
                        "GEOGCS[\"NAD83\",DATUM[\"North_American_Datum_1983\","
                        "SPHEROID[\"GRS 1980\",6378137,298.257222101]],"
                        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]",
                        nullptr);
    GDALSetRasterNoDataValue(GDALGetRasterBand(dataset.get(), 1), -999999.0);
    WriteHeights(dataset.get(), tiff, side, 0);
}

// The published tiles' edges lie on the whole degrees; below 50 degrees they are square.
void MakeCop90(const fs::path& tiff, double south, double west) {
    constexpr int side = 1200;
    const double cell = 1.0 / side;
    const double transform[6] = {west, cell, 0, south + 1, 0, -cell};
    DatasetPtr dataset = CreateFloatTiff(
        tiff, side, transform,
        "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]",
        "PREDICTOR=3");
    // Up to 10 m of noise: the tiles spread over the published sizes.
    WriteHeights(dataset.get(), tiff, side, 10.0 * (SeedOf(tiff.filename().string()) % 8) / 7);
}

} // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    if (kind == "srtm" && argc == 4) {
        MakeSrtm(argv[2], argv[3]);
        return 0;
    }
    if (kind == "ned" && argc == 5) {
        MakeNed(argv[2], std::atof(argv[3]), std::atof(argv[4]));
        return 0;
    }
    if (kind == "cop90" && argc == 5) {
        MakeCop90(argv[2], std::atof(argv[3]), std::atof(argv[4]));
        return 0;
    }
    std::fputs("usage: make_bench_tile srtm ARCHIVE CODE | ned TIFF NORTH WEST"
               " | cop90 TIFF SOUTH WEST\n",
               stderr);
    return 2;
}
