#pragma once
// The place names the tile map labels and the place search looks through: rows of the map's
// place resource (name, country code, US state code, population, latitude, longitude), held
// largest first, with the names of the country and state codes beside them.

#include "platform/TileMap.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Place {
    std::string name;
    std::string country; // ISO 3166-1 code, "US"
    std::string state;   // US state code, "CO"; empty elsewhere
    long population = 0;
    double lat = 0, lon = 0;
};

class PlaceNames {
public:
    // `places`: tab-separated rows, largest first; `regions`: "code<TAB>name" rows, country
    // codes as they are, states as "US-CO". Lines starting with '#' and malformed rows are
    // skipped.
    PlaceNames(std::string_view places, std::string_view regions);

    const std::vector<Place>& All() const { return m_places; }
    // Places whose name starts with `query`, ignoring case, Latin accents and surrounding
    // blanks; names equal to it first, then by size. At most `limit`; none for an empty query.
    std::vector<const Place*> Find(std::string_view query, std::size_t limit) const;
    // "Boulder, Colorado, United States": the name, its state where known, its country.
    std::string Label(const Place& place) const;

private:
    std::vector<Place> m_places;
    std::vector<std::string> m_folded; // each name in lower case without accents
    std::map<std::string, std::string, std::less<>> m_regions;
};

// The box a chosen place proposes: the whole-degree tile it lies in, one degree each way.
GeoBox BoxAroundPlace(const Place& place);

} // namespace platform
