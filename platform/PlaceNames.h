#pragma once
// The place names the tile map labels and the place search looks through: rows of the map's
// place resource (name, country code, US state code, population, latitude, longitude, then the
// English name and a box where known), held largest first; and the regions: the names of the
// country and state codes, and the countries, US states and first-level regions the search
// finds, with their boxes.

#include "platform/TileMap.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Place {
    // The English name where it has one of its own ("Cologne", "Geneva"), else the place's name,
    // in Latin letters without accents ("Zurich"), so that labels side by side read in one
    // language and alphabet; `localName` is the place's own spelling ("K\u00F6ln",
    // "Z\u00FCrich"), empty when it is the same. The search finds a place by either.
    std::string name{};
    std::string localName{};
    std::string country{}; // ISO 3166-1 code, "US"
    std::string state{};   // US state code, "CO"; empty elsewhere
    long population = 0;   // of a region: of its towns, which ranks it among places
    double lat = 0, lon = 0;
    // A region's kind ("country", "state", "province"); empty for a town.
    std::string kind{};
    // Its bounds where they are known: a country's, a region's, a city's that is a region of its
    // own; one across 180 has its east past 180 (Alaska: west 172, east 231).
    std::optional<GeoBox> extent{};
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
    // codes as they are, states as "US-CO", and for a region the search finds, its kind, local
    // name, population, label point (latitude, longitude) and box (south, west, north, east)
    // after them. Lines starting with '#' and malformed rows are skipped.
    PlaceNames(std::string_view places, std::string_view regions);

    // The towns, largest first (the regions are found by the search only).
    const std::vector<Place>& All() const { return m_places; }
    // Towns and regions whose name or local name starts with `query`, ignoring case, Latin
    // accents and surrounding blanks; names equal to it first, then by size. At most `limit`;
    // none for an empty query.
    std::vector<const Place*> Find(std::string_view query, std::size_t limit) const;
    // "Boulder, Colorado, United States": the name, its state where known, its country;
    // "Bavaria (state), Germany" and "Germany (country)" for regions.
    std::string Label(const Place& place) const;
    // What the pointer shows over a match: the label, the local spelling where it differs, the
    // population and where it lies ("Zurich, Switzerland\nlocal name: Z\u00FCrich\n341,730
    // people, 47.37\u00B0N 8.55\u00B0E"); of a region, its bounds.
    std::string Details(const Place& place) const;
    // When nothing starts with `query`: the town or region whose name is fewest letters away
    // from it (typed, left out, swapped for another), at most one in three of its letters and at
    // least one; the largest among equals. Null when none is that close.
    const Place* Closest(std::string_view query) const;
    // Every country and US state with a name and towns, the most populous first.
    const std::vector<RegionLabel>& Regions() const { return m_regionLabels; }

private:
    std::vector<Place> m_places;
    std::vector<Place> m_regionPlaces; // the regions the search finds
    // Every name the search knows, in lower case without accents, largest place first; by
    // index, so the names stay right when the whole is copied.
    struct SearchName {
        std::string folded;
        bool region = false;
        std::size_t index = 0;
    };
    std::vector<SearchName> m_searchNames;
    std::map<std::string, std::string, std::less<>> m_regions;
    std::vector<RegionLabel> m_regionLabels;
    void PlaceRegionLabels();
    void IndexNames();
    const Place& PlaceOf(const SearchName& name) const;
    // The name of a country or state code, or `otherwise` where it has none.
    std::string RegionName(const std::string& code, const std::string& otherwise) const;
};

// "no place called 'Denvr' (did you mean Denver?)", or without the question when there is no
// suggestion.
std::string NoPlaceText(std::string_view query, const Place* suggestion);

// The box a chosen place proposes: the whole-degree tiles that cover its bounds where it has
// them, else those that cover `radius` degrees round it each way, so the place lies well inside
// its box rather than on an edge; kept on the globe.
GeoBox BoxAroundPlace(const Place& place, double radius = kPlaceRadius);

} // namespace platform
