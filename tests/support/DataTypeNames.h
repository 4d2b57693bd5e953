#pragma once
// Readable names of the products, for the names of parameterised tests: each product's short
// name from the product table, so that a new row names itself.

#include "planning/DataType.h"
#include "planning/Products.h"

#include <string>

namespace testing_support {

inline std::string DataTypeName(DataType type) {
    return std::string(planning::ProductOf(type).shortName);
}

} // namespace testing_support
