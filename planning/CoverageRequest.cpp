/*
 * Builds the GetCoverage URLs for a whole tile and for a part of one. CoverageTileUrl completes
 * the service's query and ends it with the two subsets; CoveragePartUrl relies on that order,
 * cutting the URL at the X subset and writing a smaller box in its place. Both take their boxes
 * from ConusAlbersEnvelope, so their edges lie on cell edges.
 */
#include "planning/CoverageRequest.h"

#include "planning/ConusAlbers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace planning {

namespace {

// Whether the query `query` already has a parameter named `key` (names compared without case,
// as the service does).
bool HasParameter(std::string_view query, std::string_view key) {
    std::size_t start = 0;
    // An empty query passes once with an empty name; after the last pair `start` is one past the
    // size, which ends the loop.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        // A parameter without "=" counts by its whole text, since substr then takes everything.
        const std::string_view name = pair.substr(0, pair.find('='));
        if (name.size() == key.size()) {
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(name[i])) ==
                       std::tolower(static_cast<unsigned char>(key[i]));
            if (same)
                return true;
        }
        start = end + 1;
    }
    return false;
}

// Cell edges are whole metres (15 plus a multiple of 30), so dropping the decimals loses nothing.
std::string Metres(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// Shared by the writer of the subsets and the search in CoveragePartUrl, which must match it
// letter for letter.
constexpr const char* kSubsetX = "subset=X(";

// The two subsets of a request, always its last parameters.
std::string Subsets(const AlbersEnvelope& box) {
    return kSubsetX + Metres(box.xMin) + "," + Metres(box.xMax) + ")&subset=Y(" + Metres(box.yMin) +
           "," + Metres(box.yMax) + ")";
}

} // namespace

AlbersEnvelope CoverageTileEnvelope(int lat, int lon) {
    return ConusAlbersEnvelope(lon, lat, lon + 3, lat + 3);
}

std::string CoverageTileUrl(const std::string& service, int lat, int lon) {
    const std::size_t mark = service.find('?');
    const std::string_view query =
        mark == std::string::npos ? std::string_view() : std::string_view(service).substr(mark + 1);
    std::string url = service;
    // A source without a query gets "?", one ending in "map=a" gets "&", and one ending in "?" or
    // "&" gets nothing.
    if (mark == std::string::npos)
        url += '?';
    else if (!query.empty() && query.back() != '&')
        url += '&';

    const struct {
        const char* key;
        const char* value;
    } kFixed[] = {{"service", "WCS"},
                  {"version", "2.0.1"},
                  {"request", "GetCoverage"},
                  {"coverageId", kNlcdCoverageId},
                  {"format", "image/geotiff"}};
    // A value already in the source's query wins, such as its own coverageId. Each added parameter
    // ends in "&", so the subsets can follow directly.
    for (const auto& parameter : kFixed)
        if (!HasParameter(query, parameter.key))
            url += std::string(parameter.key) + "=" + parameter.value + "&";

    return url + Subsets(CoverageTileEnvelope(lat, lon));
}

std::string CoveragePartUrl(const std::string& tileUrl, int lat, int lon, double west, double south,
                            double east, double north) {
    AlbersEnvelope box = ConusAlbersEnvelope(west, south, east, north);
    const AlbersEnvelope tile = CoverageTileEnvelope(lat, lon);
    // One cell is added on each side, then the tile's envelope limits it: 75 becomes 45, but stays
    // 75 if the tile begins there. The box must overlap the tile, or the limits could cross.
    box.xMin = std::max(box.xMin - kNlcdCellMetres, tile.xMin);
    box.yMin = std::max(box.yMin - kNlcdCellMetres, tile.yMin);
    box.xMax = std::min(box.xMax + kNlcdCellMetres, tile.xMax);
    box.yMax = std::min(box.yMax + kNlcdCellMetres, tile.yMax);
    return tileUrl.substr(0, tileUrl.rfind(kSubsetX)) + Subsets(box);
}

} // namespace planning
