/*
 * Describes a converted raster by a small VRT, assembled as text in memory from the open source
 * dataset and then written in one piece beside the .flt. Size, geotransform, SRS and nodata come
 * from the source, while the raw layout is fixed to one headerless band of 4-byte floats.
 */
#include "postprocess/TileGrid.h"

#include "platform/File.h"

#include <cpl_string.h>

#include <bit>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// %.17g in the "C" locale: enough digits that the double reads back bit for bit.
std::string Exact(double value) {
    char text[64];
    CPLsnprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string XmlEscaped(const char* text) {
    // The WKT is full of double quotes, and a file name may hold "&". GDAL allocates the escaped
    // copy, so CPLFree must release it.
    char* escaped = CPLEscapeString(text, -1, CPLES_XML);
    std::string result = escaped ? escaped : "";
    CPLFree(escaped);
    return result;
}

} // namespace

fs::path TileGridPath(const fs::path& fltPath) {
    fs::path path = fltPath;
    return path.replace_extension(".vrt");
}

bool WriteTileGrid(GDALDatasetH source, const fs::path& fltPath) {
    double transform[6];
    GDALRasterBandH band = GDALGetRasterBand(source, 1);
    // Checked before the output is opened, so a source without a grid leaves an earlier VRT
    // untouched.
    if (!band || GDALGetGeoTransform(source, transform) != CE_None)
        return false;
    const int width = GDALGetRasterXSize(source);
    const int height = GDALGetRasterYSize(source);

    std::string xml = "<VRTDataset rasterXSize=\"" + std::to_string(width) + "\" rasterYSize=\"" +
                      std::to_string(height) + "\">\n";
    if (const char* wkt = GDALGetProjectionRef(source); wkt && *wkt)
        xml += "  <SRS>" + XmlEscaped(wkt) + "</SRS>\n";
    xml += "  <GeoTransform>";
    for (int i = 0; i < 6; ++i)
        xml += (i ? ", " : "") + Exact(transform[i]);
    xml += "</GeoTransform>\n";
    xml += "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n";
    int hasNodata = 0;
    const double nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    if (hasNodata)
        xml += "    <NoDataValue>" + Exact(nodata) + "</NoDataValue>\n";
    // EHdr writes the raster in the byte order of the machine that converts it.
    const char* byteOrder = std::endian::native == std::endian::little ? "LSB" : "MSB";
    // Rows follow each other without padding: a width of 3612 cells gives a LineOffset of 14448
    // bytes. The bare file name, relative to the VRT, keeps the pair valid when its folder moves.
    xml += "    <SourceFilename relativeToVRT=\"1\">" +
           XmlEscaped(fltPath.filename().string().c_str()) + "</SourceFilename>\n" +
           "    <ImageOffset>0</ImageOffset>\n    <PixelOffset>4</PixelOffset>\n" +
           "    <LineOffset>" + std::to_string(4LL * width) + "</LineOffset>\n" +
           "    <ByteOrder>" + byteOrder + "</ByteOrder>\n  </VRTRasterBand>\n</VRTDataset>\n";

    const fs::path path = TileGridPath(fltPath);
    FilePtr output(platform::OpenStream(path, "wb"));
    bool written = output && std::fwrite(xml.data(), 1, xml.size(), output.get()) == xml.size();
    // Buffered data may fail to reach the disk only at the close, so its result counts too.
    // release() keeps the deleter from closing twice, and the close comes before "&& written" so
    // that it happens after a short write as well.
    written = output && std::fclose(output.release()) == 0 && written;
    if (!written) {
        std::error_code ec;
        fs::remove(path, ec);
    }
    return written;
}
