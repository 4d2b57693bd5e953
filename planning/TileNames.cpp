#include "planning/TileNames.h"

#include <cstdio>
#include <cstdlib>

namespace planning {

namespace {

struct CodeParts {
    const char* latLetter;
    int latNumber;
    const char* lonLetter;
    int lonNumber;
};

CodeParts PartsOf(DataType type, int lat, int lon) {
    switch (type) {
    case Ned1:
    case Ned13: {
        // The north-west corner lies at lat + 1 in both hemispheres, so the letter and the
        // number both come from it: the tile from 15 S to 14 S is s14, the one from 1 S to the
        // equator n00.
        const int north = lat + 1;
        return {north < 0 ? "s" : "n", std::abs(north), lon < 0 ? "w" : "e", std::abs(lon)};
    }
    case Srtm1:
    case Nlcd2021:
    case Cop30:
    case Cop90:
        break;
    }
    return {lat < 0 ? "S" : "N", std::abs(lat), lon < 0 ? "W" : "E", std::abs(lon)};
}

// Formats one of the fixed name patterns; every result is far below the buffer's size.
std::string Format(const char* pattern, const CodeParts& p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, p.latLetter, p.latNumber, p.lonLetter,
                  p.lonNumber);
    return buffer;
}

const char* CodePattern(DataType type) {
    switch (type) {
    case Nlcd2021:
        return "%s%02d%s%d";
    case Cop30:
    case Cop90:
        return "%s%02d_00_%s%03d_00";
    case Srtm1:
    case Ned1:
    case Ned13:
        break;
    }
    return "%s%02d%s%03d";
}

// The Copernicus tile's name without extension, which is also its folder on the bucket.
std::string CopernicusName(DataType type, const std::string& code) {
    return std::string(type == Cop30 ? "Copernicus_DSM_COG_10_" : "Copernicus_DSM_COG_30_") + code +
           "_DEM";
}

} // namespace

std::string TileCode(DataType type, int lat, int lon) {
    return Format(CodePattern(type), PartsOf(type, lat, lon));
}

std::string RemoteFileName(DataType type, int lat, int lon) {
    const CodeParts parts = PartsOf(type, lat, lon);
    switch (type) {
    case Srtm1:
        return Format("%s%02d%s%03d.SRTMGL1.hgt.zip", parts);
    case Ned1:
        return Format("USGS_1_%s%02d%s%03d.tif", parts);
    case Ned13:
        return Format("USGS_13_%s%02d%s%03d.tif", parts);
    case Nlcd2021:
        return Format("NLCD2021_%s%02d%s%d.ZIP", parts);
    case Cop30:
    case Cop90:
        return CopernicusName(type, TileCode(type, lat, lon)) + ".tif";
    }
    return {};
}

std::string ResultPath(DataType type, int lat, int lon) {
    const std::string code = TileCode(type, lat, lon);
    switch (type) {
    case Srtm1:
        return "SRTM/" + code + ".hgt";
    case Ned1:
        return "NED_1/USGS_1_" + code;
    case Ned13:
        return "NED_13/USGS_13_" + code;
    case Nlcd2021:
        return "NLCD_2021/NLCD2021_" + code;
    case Cop30:
        return "COP30/" + CopernicusName(type, code) + ".tif";
    case Cop90:
        return "COP90/" + CopernicusName(type, code) + ".tif";
    }
    return {};
}

std::string TileUrl(DataType type, const std::string& sourcePrefix, int lat, int lon) {
    const std::string fileName = RemoteFileName(type, lat, lon);
    switch (type) {
    case Ned1:
        return sourcePrefix + "1/TIFF/current/" + TileCode(type, lat, lon) + "/" + fileName;
    case Ned13:
        return sourcePrefix + "13/TIFF/current/" + TileCode(type, lat, lon) + "/" + fileName;
    case Cop30:
    case Cop90:
        return sourcePrefix + CopernicusName(type, TileCode(type, lat, lon)) + "/" + fileName;
    case Srtm1:
    case Nlcd2021:
        break;
    }
    return sourcePrefix + fileName;
}

} // namespace planning
