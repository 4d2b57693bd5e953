/*
 * Turns rows of coordinate text into point lists with bounds, and holds the results for the map's
 * drawing code. The text is cut with views, so only the points are allocated. Both accessors parse
 * on their first call, which therefore bears the cost, and then return the same object.
 */
#include "platform/MapGeography.h"

#include "platform/MapDataTexts.h"

#include <algorithm>
#include <charconv>

namespace platform {
namespace {

// The number must fill the whole text: "12.5x" fails, and so does an empty text.
bool ParseDouble(std::string_view text, double& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::vector<GeoLine> ReadGeoLines(std::string_view rows, bool rings) {
    std::vector<GeoLine> lines;
    while (!rows.empty()) {
        // The last row may lack its newline: find then gives npos, which min turns into the row's
        // full length.
        const std::size_t end = std::min(rows.find('\n'), rows.size());
        std::string_view row = rows.substr(0, end);
        rows.remove_prefix(std::min(end + 1, rows.size()));
        if (!row.empty() && row.back() == '\r')
            row.remove_suffix(1);
        if (row.empty() || row.front() == '#')
            continue;
        GeoLine line;
        while (!row.empty()) {
            const std::size_t space = std::min(row.find(' '), row.size());
            const std::string_view pair = row.substr(0, space);
            // The pair is cut off before it is parsed, so skipping a bad one still moves the loop
            // on. Doubled spaces give an empty pair, which has no comma.
            row.remove_prefix(std::min(space + 1, row.size()));
            const std::size_t comma = pair.find(',');
            double lon = 0, lat = 0;
            if (comma == std::string_view::npos || !ParseDouble(pair.substr(0, comma), lon) ||
                !ParseDouble(pair.substr(comma + 1), lat))
                continue;
            line.points.emplace_back(lon, lat);
        }
        // Also guarantees points for the bounds below, whose iterators are dereferenced unchecked.
        if (line.points.size() < (rings ? 3u : 2u))
            continue;
        const auto [west, east] =
            std::minmax_element(line.points.begin(), line.points.end(),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto [south, north] =
            std::minmax_element(line.points.begin(), line.points.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; });
        line.west = west->first;
        line.east = east->first;
        line.south = south->second;
        line.north = north->second;
        lines.push_back(std::move(line));
    }
    return lines;
}

const MapGeography& TheMapGeography() {
    static const MapGeography geography{ReadGeoLines(LandOutlineText(), true),
                                        ReadGeoLines(CountryBorderText(), false),
                                        ReadGeoLines(StateBorderText(), false)};
    return geography;
}

const PlaceNames& MapPlaceNames() {
    static const PlaceNames places(PlaceText(), RegionText());
    return places;
}

} // namespace platform
