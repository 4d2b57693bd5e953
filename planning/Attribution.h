#pragma once
// The licence text a product asks to travel with its tiles; written once as ATTRIBUTION.txt
// into the product's folder beside them.

#include "planning/DataType.h"

namespace planning {

inline constexpr const char* kCopernicusAttribution =
    "\xC2\xA9 DLR e.V. 2010-2014 and \xC2\xA9 Airbus Defence and Space GmbH 2014-2018 provided "
    "under COPERNICUS by the European Union and ESA; all rights reserved\n";

// The attribution for `type`'s folder, nullptr for a product that asks for none.
inline const char* AttributionText(DataType type) {
    return type == Cop30 || type == Cop90 ? kCopernicusAttribution : nullptr;
}

} // namespace planning
