#pragma once
// Readable names of the products, for the names of parameterised tests.

#include "planning/DataType.h"

namespace testing_support {

inline const char* DataTypeName(DataType type) {
    switch (type) {
    case Srtm1:
        return "Srtm1";
    case Ned1:
        return "Ned1";
    case Ned13:
        return "Ned13";
    case Nlcd2021:
        return "Nlcd2021";
    case Cop30:
        return "Cop30";
    case Cop90:
        return "Cop90";
    }
    return "Unknown";
}

} // namespace testing_support
