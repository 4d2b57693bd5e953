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
    // The name in Latin letters without accents ("Zurich", "Geneve"), so that labels side by side
    // read in one alphabet; `localName` is the place's own spelling ("Z\u00FCrich"), empty when
    // it is the same.
    std::string name{};
    std::string localName{};
    std::string country{}; // ISO 3166-1 code, "US"
    std::string state{};   // US state code, "CO"; empty elsewhere
    long population = 0;
    double lat = 0, lon = 0;
};

// Where a country's or a US state's name goes on the map: the middle of where its towns lie
// (the tenth to the ninetieth percentile each way, so far-off islands and territories do not
// pull it away), and how far that spread reaches, which says at what zoom the name fits.
struct RegionLabel {
    std::string name;
    bool state = false; // a US state rather than a country
    double lat = 0, lon = 0;
    double width = 0, height = 0; // degrees
    long population = 0;          // of its towns, for the order names are placed in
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
    // What the pointer shows over a match: the label, the local spelling where it differs, the
    // population and where it lies ("Zurich, Switzerland\nlocal name: Z\u00FCrich\n341,730
    // people, 47.37\u00B0N 8.55\u00B0E").
    std::string Details(const Place& place) const;
    // When nothing starts with `query`: the place whose name is fewest letters away from it
    // (typed, left out, swapped for another), at most one in three of its letters and at least
    // one; the largest among equals. Null when none is that close.
    const Place* Closest(std::string_view query) const;
    // Every country and US state with a name and towns, the most populous first.
    const std::vector<RegionLabel>& Regions() const { return m_regionLabels; }

private:
    std::vector<Place> m_places;
    std::vector<std::string> m_folded; // each name in lower case without accents
    std::map<std::string, std::string, std::less<>> m_regions;
    std::vector<RegionLabel> m_regionLabels;
    void PlaceRegionLabels();
};

// "no place called 'Denvr' (did you mean Denver?)", or without the question when there is no
// suggestion.
std::string NoPlaceText(std::string_view query, const Place* suggestion);

// How far round a chosen place the proposed box reaches, in degrees.
inline constexpr double kPlaceRadius = 0.5;
// The box a chosen place proposes: the whole-degree tiles that cover `radius` degrees round it
// each way, so the place lies well inside its box rather than on an edge; kept on the globe.
GeoBox BoxAroundPlace(const Place& place, double radius = kPlaceRadius);

} // namespace platform
