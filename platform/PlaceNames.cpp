/*
 * Turns two tab-separated tables, one of towns and one of regions, into searchable places, display
 * texts and map labels. The constructor does all the parsing, then derives the region labels from
 * the towns and builds an index of folded names; the public methods only read. Find and Closest
 * fold the query the way the index was folded and walk it largest place first, one for prefixes,
 * the other for near spellings. Both hand out pointers into this object's own lists, valid only as
 * long as those are.
 */
#include "platform/PlaceNames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {
namespace {

// Splits `text` at `separator`, calling `take` with each piece.
template <typename Take> void ForEachPiece(std::string_view text, char separator, Take take) {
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

// The whole text must be the number: from_chars stops at the first character it cannot use, so the
// end check turns away "12x"; an empty text or a leading blank is already an error.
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

// The name in ASCII letters: Latin accents dropped, case kept, the ligatures spelt out.
std::string AsciiName(std::string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // These three lead bytes cover U+00C0 to U+017F, the span of the table. For ü, bytes C3
        // BC, the code is (3 << 6) | 0x3C = 0xFC, and entry 0xFC - 0xC0 = 60 is 'u'.
        if ((lead == 0xC3 || lead == 0xC4 || lead == 0xC5) && i + 1 < text.size()) {
            const unsigned code =
                ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            const char* spelt = code == 0xDF    ? "ss"
                                : code == 0xC6  ? "AE"
                                : code == 0xE6  ? "ae"
                                : code == 0x152 ? "OE"
                                : code == 0x153 ? "oe"
                                                : nullptr;
            if (spelt) {
                ascii += spelt;
                ++i;
                continue;
            }
            // The '*' entries stand for the multiplication and division signs, which have no base
            // letter. They and the characters of other scripts are copied below byte by byte,
            // unchanged.
            if (code >= 0xC0 && code <= 0x17F && kLatinBases[code - 0xC0] != '*') {
                ascii += kLatinBases[code - 0xC0];
                ++i;
                continue;
            }
        }
        ascii += text[i];
    }
    return ascii;
}

// Lower case without accents, for matching only.
std::string Folded(std::string_view text) {
    std::string folded = AsciiName(text);
    for (char& c : folded)
        c = Lower(c);
    return folded;
}

// The edits (insertions, deletions, substitutions) between two texts, or more than `most` when
// it is more.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t most) {
    // One edit changes the length by one at most, so the difference in length is a lower bound,
    // and hopeless pairs end before the row is made.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > most)
        return most + 1;
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // One row stands in for the whole table: row[j] holds the value for i - 1 until it is
        // overwritten, and `diagonal` saves the old value to its left. "denvr" against "denver"
        // ends at 1.
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t best = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
            best = std::min(best, row[j]);
        }
        // The smallest value of a row never falls in later rows, so the result could not come back
        // under `most`.
        if (best > most)
            return most + 1;
    }
    return row[b.size()];
}

std::string Degrees(double value, char positive, char negative) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f\u00B0%c", std::abs(value),
                  value >= 0 ? positive : negative);
    return text;
}

// Inserts from the right, so the positions still to come do not shift: 1234567 becomes 1234,567
// and then 1,234,567. The value must not be negative, as a minus sign would count as a digit.
std::string WithThousands(long value) {
    std::string digits = std::to_string(value);
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    ForEachPiece(line, '\t', [&fields](std::string_view field) { fields.push_back(field); });
    return fields;
}

// The limits also turn away NaN, which from_chars can read, since NaN <= 90 is false. `lat` and
// `lon` may have changed even when the result is false.
bool ParsePoint(std::string_view latText, std::string_view lonText, double& lat, double& lon) {
    return ParseNumber(latText, lat) && ParseNumber(lonText, lon) && std::abs(lat) <= 90 &&
           std::abs(lon) <= 180;
}

// Four fields from `first` on: south, west, north, east, a box on the globe; one across 180
// has its east past 180, at most a turn from its west.
bool ParseBox(const std::vector<std::string_view>& fields, std::size_t first, GeoBox& box) {
    // The caller makes sure that four fields exist from `first` on. ParsePoint keeps west within
    // 180 either way, while east is bound only to west: 172 to 231 passes, 172 to -129 does not.
    return ParsePoint(fields[first], fields[first + 1], box.south, box.west) &&
           ParseNumber(fields[first + 2], box.north) && ParseNumber(fields[first + 3], box.east) &&
           box.south < box.north && box.north <= 90 && box.west < box.east &&
           box.east <= box.west + 360;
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
        // Name, country, state, population, latitude, longitude; then the English name, and
        // then a box.
        const std::vector<std::string_view> fields = Fields(line);
        Place place;
        // The count is tested first, so the indexing after it stays in range. A failed test leaves
        // before push_back, and the half-filled place is dropped.
        if ((fields.size() != 6 && fields.size() != 7 && fields.size() != 11) ||
            fields[0].empty() || !ParseNumber(fields[3], place.population) ||
            !ParsePoint(fields[4], fields[5], place.lat, place.lon))
            return;
        if (fields.size() == 11 && !ParseBox(fields, 7, place.extent.emplace()))
            return;
        const std::string_view english = fields.size() > 6 ? fields[6] : std::string_view();
        // "Köln" with "Cologne" gives the name Cologne and the local name Köln; "Zürich" without
        // an English name gives Zurich and Zürich; "Denver" alone gets no local name, as nothing
        // differs.
        place.name = AsciiName(english.empty() ? fields[0] : english);
        if (place.name != fields[0])
            place.localName = fields[0];
        place.country = fields[1];
        place.state = fields[2];
        m_places.push_back(std::move(place));
    });
    ForEachRow(regions, [this](std::string_view line) {
        // Code and name; for a region the search finds, then its kind, local name,
        // population, label point and box.
        const std::vector<std::string_view> fields = Fields(line);
        if ((fields.size() != 2 && fields.size() != 11) || fields[0].empty() || fields[1].empty())
            return;
        // A long row must parse in full before anything of it is stored: on failure it adds no
        // name to m_regions either.
        if (fields.size() == 11) {
            Place region;
            if (fields[2].empty() || !ParseNumber(fields[4], region.population) ||
                !ParsePoint(fields[5], fields[6], region.lat, region.lon) ||
                !ParseBox(fields, 7, region.extent.emplace()))
                return;
            region.name = AsciiName(fields[1]);
            region.localName = !fields[3].empty()         ? std::string(fields[3])
                               : region.name != fields[1] ? std::string(fields[1])
                                                          : std::string();
            // The code starts with its country, so "US-CO" gives US. `state` stays empty, or Label
            // would add a state's name behind itself.
            region.country = fields[0].substr(0, 2);
            region.kind = fields[2];
            m_regionPlaces.push_back(std::move(region));
        }
        m_regions.emplace(std::string(fields[0]), std::string(fields[1]));
    });
    // Both steps need the finished lists: the labels join towns with region names, and the index
    // stores positions in the two place lists, which must not change afterwards.
    PlaceRegionLabels();
    IndexNames();
}

void PlaceNames::IndexNames() {
    const auto add = [this](const std::vector<Place>& places, bool region) {
        for (std::size_t i = 0; i < places.size(); ++i) {
            std::string name = Folded(places[i].name);
            std::string local = Folded(places[i].localName);
            // A second entry is made only when folding leaves the spellings apart: Cologne and
            // Köln give "cologne" and "koln", while Zurich and Zürich are both "zurich".
            if (!local.empty() && local != name)
                m_searchNames.push_back({std::move(local), region, i});
            m_searchNames.push_back({std::move(name), region, i});
        }
    };
    add(m_places, false);
    add(m_regionPlaces, true);
    // Largest first, a place's own name before its local one.
    std::stable_sort(m_searchNames.begin(), m_searchNames.end(),
                     [this](const SearchName& a, const SearchName& b) {
                         return PlaceOf(a).population > PlaceOf(b).population;
                     });
}

const Place& PlaceNames::PlaceOf(const SearchName& name) const {
    return (name.region ? m_regionPlaces : m_places)[name.index];
}

void PlaceNames::PlaceRegionLabels() {
    struct Towns {
        std::vector<double> lats, lons;
        long population = 0;
        double referenceLon = 0; // of its largest town, so a region across 180 stays whole
    };
    std::map<std::string, Towns> regions;
    const auto add = [&regions](const std::string& code, const Place& place) {
        auto [it, fresh] = regions.try_emplace(code);
        Towns& towns = it->second;
        if (fresh)
            towns.referenceLon = place.lon;
        towns.lats.push_back(place.lat);
        // Moves the longitude to within half a turn of the reference, so that percentiles work
        // across 180: with a reference of 179, a town at -179 is stored as 181.
        towns.lons.push_back(towns.referenceLon +
                             std::remainder(place.lon - towns.referenceLon, 360.0));
        towns.population += place.population;
    };
    for (const Place& place : m_places) {
        if (place.country.empty())
            continue;
        add(place.country, place);
        if (place.country == "US" && !place.state.empty())
            add("US-" + place.state, place);
    }
    const auto percentile = [](std::vector<double>& values, double share) {
        // The position is rounded down: of 11 values, the shares 0.1 and 0.9 pick positions 1 and
        // 9, and a single town gives a spread of 0. The list is never empty, as an entry is made
        // only together with a town. Reordering it is harmless because lats and lons are no longer
        // read in pairs.
        const auto at = values.begin() +
                        static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
        std::nth_element(values.begin(), at, values.end());
        return *at;
    };
    for (auto& [code, towns] : regions) {
        const auto name = m_regions.find(code);
        if (name == m_regions.end())
            continue;
        const double south = percentile(towns.lats, 0.1), north = percentile(towns.lats, 0.9);
        const double west = percentile(towns.lons, 0.1), east = percentile(towns.lons, 0.9);
        RegionLabel label;
        label.name = name->second;
        label.state = code.size() > 3 && code.compare(0, 3, "US-") == 0;
        label.lat = (south + north) / 2;
        // Undoes the shift past 180: a middle of 181 goes back to -179.
        label.lon = std::remainder((west + east) / 2, 360.0);
        label.width = east - west;
        label.height = north - south;
        label.population = towns.population;
        m_regionLabels.push_back(std::move(label));
    }
    std::stable_sort(
        m_regionLabels.begin(), m_regionLabels.end(),
        [](const RegionLabel& a, const RegionLabel& b) { return a.population > b.population; });
}

std::vector<const Place*> PlaceNames::Find(std::string_view query, std::size_t limit) const {
    const std::string wanted = Folded(Trimmed(query));
    std::vector<const Place*> exact, started;
    if (wanted.empty())
        return exact;
    // The names are largest first, so each list keeps that order; a place found by both its
    // names is listed once, where its closer name puts it.
    for (const SearchName& name : m_searchNames) {
        if (name.folded.compare(0, wanted.size(), wanted) != 0)
            continue;
        const Place* place = &PlaceOf(name);
        if (std::find(exact.begin(), exact.end(), place) != exact.end())
            continue;
        const auto earlier = std::find(started.begin(), started.end(), place);
        // The prefix already matched, so equal length means equal text. A place listed earlier by
        // a longer name moves up to the exact ones.
        if (name.folded.size() == wanted.size()) {
            if (earlier != started.end())
                started.erase(earlier);
            exact.push_back(place);
            if (exact.size() >= limit)
                break;
        } else if (earlier == started.end() && started.size() < limit) {
            // A full `started` does not end the loop, because a smaller place further on may still
            // match exactly and must come before these.
            started.push_back(place);
        }
    }
    exact.insert(exact.end(), started.begin(), started.end());
    // The two lists together can exceed the limit; a limit of 0, under which one exact match was
    // still pushed, is also met here.
    if (exact.size() > limit)
        exact.resize(limit);
    return exact;
}

std::string PlaceNames::RegionName(const std::string& code, const std::string& otherwise) const {
    const auto name = m_regions.find(code);
    return name != m_regions.end() ? name->second : otherwise;
}

std::string PlaceNames::Label(const Place& place) const {
    std::string label = place.name;
    if (!place.kind.empty()) {
        label += " (" + place.kind + ")";
        // A country carries its own code, so going on would write its name twice.
        if (place.kind == "country")
            return label;
    }
    if (!place.state.empty())
        label += ", " + RegionName(place.country + "-" + place.state, place.state);
    if (!place.country.empty())
        label += ", " + RegionName(place.country, place.country);
    return label;
}

std::string PlaceNames::Details(const Place& place) const {
    std::string text = Label(place);
    if (!place.localName.empty())
        text += "\nlocal name: " + place.localName;
    text += "\n";
    if (!place.kind.empty() && place.extent) {
        // A region's towns are not all its people: its bounds say more.
        const GeoBox& box = *place.extent;
        return text + Degrees(box.south, 'N', 'S') + " to " + Degrees(box.north, 'N', 'S') + ", " +
               Degrees(box.west, 'E', 'W') + " to " + Degrees(box.east, 'E', 'W');
    }
    if (place.population > 0)
        text += WithThousands(place.population) + " people, ";
    text += Degrees(place.lat, 'N', 'S') + " " + Degrees(place.lon, 'E', 'W');
    return text;
}

const Place* PlaceNames::Closest(std::string_view query) const {
    const std::string wanted = Folded(Trimmed(query));
    if (wanted.empty())
        return nullptr;
    // The five letters of "denvr" allow 5 / 3 = 1 edit, enough to reach "denver"; one or two
    // letters still allow one.
    std::size_t most = std::max<std::size_t>(1, wanted.size() / 3);
    const Place* closest = nullptr;
    // Largest first, so a later place must be strictly closer to win.
    for (const SearchName& name : m_searchNames) {
        const std::size_t distance = EditDistance(wanted, name.folded, most);
        // `most` is the allowance until something is found and the best distance after that, so
        // ties go to the earlier, larger place. The shrinking limit also lets EditDistance give up
        // sooner.
        if (distance > most || (closest && distance == most))
            continue;
        closest = &PlaceOf(name);
        most = distance;
        if (distance == 0)
            break;
    }
    return closest;
}

std::string NoPlaceText(std::string_view query, const Place* suggestion) {
    std::string text = "no place called '" + std::string(Trimmed(query)) + "'";
    if (suggestion)
        text += " (did you mean " + suggestion->name + "?)";
    return text;
}

GeoBox BoxAroundPlace(const Place& place, double radius) {
    // Known bounds decide alone; `radius` counts only for a place without them.
    if (place.extent)
        return SnapToWholeDegrees(place.extent->south, place.extent->west, place.extent->north,
                                  place.extent->east);
    return SnapToWholeDegrees(place.lat - radius, place.lon - radius, place.lat + radius,
                              place.lon + radius);
}

} // namespace platform
