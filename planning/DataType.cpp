/*
 * Gives a product's guessed download size from a switch, and its short name in either direction
 * from one shared table, so the two name lookups can't disagree.
 */
#include "planning/DataType.h"

std::int64_t EstimatedBytes(DataType type) {
    switch (type) {
    case Srtm1:
        return 10'000'000;
    case Ned1:
        return 35'000'000;
    case Ned13:
        return 300'000'000;
    case Nlcd2021:
        return 30'000'000;
    case Cop30:
        return 25'000'000;
    case Cop90:
        return 3'000'000;
    }
    // Reached only by a value outside the enumeration, such as the unused 3.
    return 0;
}

namespace {

constexpr struct {
    std::string_view name;
    DataType type;
} kProductNames[] = {{"srtm1", Srtm1},       {"ned1", Ned1},   {"ned13", Ned13},
                     {"nlcd2021", Nlcd2021}, {"cop30", Cop30}, {"cop90", Cop90}};

} // namespace

std::string_view ProductShortName(DataType type) {
    for (const auto& known : kProductNames)
        if (known.type == type)
            return known.name;
    return {};
}

// `type` is written only on a match. The comparison is exact, so "SRTM1" finds nothing.
bool ProductFromShortName(std::string_view name, DataType& type) {
    for (const auto& known : kProductNames) {
        if (known.name == name) {
            type = known.type;
            return true;
        }
    }
    return false;
}
