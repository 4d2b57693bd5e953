#pragma once
// The licence text a product asks to travel with its tiles; written once as ATTRIBUTION.txt
// into the product's folder beside them.

#include "planning/Products.h"

namespace planning {

// The attribution for `type`'s folder, nullptr for a product that asks for none.
inline const char* AttributionText(DataType type) {
    return ProductOf(type).attribution;
}

} // namespace planning
