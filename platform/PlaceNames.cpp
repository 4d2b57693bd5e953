/*
 * Parses two tab-separated texts once, in the constructor, into places, their folded names and a
 * table of region names, then answers searches by scanning the folded names in row order. Stored
 * names and queries go through the same folding, so they can be compared byte by byte. Entry i of
 * m_folded belongs to entry i of m_places. Nothing here sorts by population: the order of results
 * rests on the order of the rows.
 */
#include "platform/PlaceNames.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform {
namespace {

// Splits `text` at `separator`, calling `take` with each piece.
template <typename Take> void ForEachPiece(std::string_view text, char separator, Take take) {
    // Two separators in a row give an empty piece, so a row with a blank state still has its later
    // fields in their places.
    while (true) {
        const std::size_t end = text.find(separator);
        take(text.substr(0, end));
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

template <typename Take> void ForEachRow(std::string_view text, Take take) {
    ForEachPiece(text, '\n', [&take](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() != '#')
            take(line);
    });
}

// from_chars can stop early, as at the "k" of "12k", so the end is checked as well. `value` may
// have changed even when this returns false.
template <typename Number> bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The base letters of U+00C0 to U+017F, so "Zurich" finds Zürich and "Lodz" Łódź.
constexpr std::string_view kLatinBases =
    "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTsaaaaaaaceeeeiiiidnooooo*ouuuuyty"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// Lower case without accents, for matching only.
std::string Folded(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if ((lead == 0xC3 || lead == 0xC4 || lead == 0xC5) && i + 1 < text.size()) {
            // Joins two UTF-8 bytes into a code point: ü is C3 BC, so (3 << 6) | 0x3C = 0xFC, and
            // entry 0xFC - 0xC0 = 60 of the table is "u".
            const unsigned code =
                ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            if (code >= 0xC0 && code <= 0x17F) {
                folded += Lower(kLatinBases[code - 0xC0]);
                ++i;
                continue;
            }
        }
        folded += Lower(text[i]);
    }
    return folded;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

PlaceNames::PlaceNames(std::string_view places, std::string_view regions) {
    ForEachRow(places, [this](std::string_view line) {
        std::vector<std::string_view> fields;
        ForEachPiece(line, '\t', [&fields](std::string_view field) { fields.push_back(field); });
        Place place;
        if (fields.size() != 6 || fields[0].empty() || !ParseNumber(fields[3], place.population) ||
            !ParseNumber(fields[4], place.lat) || !ParseNumber(fields[5], place.lon) ||
            std::abs(place.lat) > 90 || std::abs(place.lon) > 180)
            return;
        place.name = fields[0];
        place.country = fields[1];
        place.state = fields[2];
        // Both lists grow together, and only after the row has passed its checks; otherwise Find
        // would return the wrong place for a name.
        m_folded.push_back(Folded(place.name));
        m_places.push_back(std::move(place));
    });
    ForEachRow(regions, [this](std::string_view line) {
        const std::size_t tab = line.find('\t');
        // Code and name must both be non-empty; emplace keeps the first name when a code is
        // repeated.
        if (tab != std::string_view::npos && tab > 0 && tab + 1 < line.size())
            m_regions.emplace(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    });
}

// The pointers lead into m_places, so they are good only as long as this object lives.
std::vector<const Place*> PlaceNames::Find(std::string_view query, std::size_t limit) const {
    const std::string wanted = Folded(Trimmed(query));
    std::vector<const Place*> exact, started;
    if (wanted.empty())
        return exact;
    // The rows are largest first, so each list keeps that order.
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        if (m_folded[i].compare(0, wanted.size(), wanted) != 0)
            continue;
        (m_folded[i].size() == wanted.size() ? exact : started).push_back(&m_places[i]);
        // Enough equal names end the scan. Names that merely start with the query cannot, because
        // an equal name further down still goes ahead of them.
        if (exact.size() >= limit)
            break;
    }
    exact.insert(exact.end(), started.begin(), started.end());
    if (exact.size() > limit)
        exact.resize(limit);
    return exact;
}

std::string PlaceNames::Label(const Place& place) const {
    std::string label = place.name;
    if (!place.state.empty()) {
        // State names are stored under the joined code, such as "US-CO"; a code without a name is
        // shown as it is.
        const auto state = m_regions.find(place.country + "-" + place.state);
        label += ", ";
        label += state != m_regions.end() ? state->second : place.state;
    }
    if (!place.country.empty()) {
        const auto country = m_regions.find(place.country);
        label += ", ";
        label += country != m_regions.end() ? country->second : place.country;
    }
    return label;
}

GeoBox BoxAroundPlace(const Place& place) {
    // Rounds down, not towards zero: longitude -105.3 lies in the tile from -106 to -105. The
    // upper clamps keep latitude 90 in the tile 89 to 90 and longitude 180 in 179 to 180.
    const double south = std::clamp(std::floor(place.lat), -90.0, 89.0);
    const double west = std::clamp(std::floor(place.lon), -180.0, 179.0);
    return GeoBox{south + 1, west, west + 1, south};
}

} // namespace platform
