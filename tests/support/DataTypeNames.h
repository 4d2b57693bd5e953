#pragma once
// Readable names of the products, for the names of parameterised tests and command lines.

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

// The --type option of kestrune-fetch for a product.
inline const char* DataTypeOption(DataType type) {
    switch (type) {
    case Srtm1:
        return "srtm1";
    case Ned1:
        return "ned1";
    case Ned13:
        return "ned13";
    case Nlcd2021:
        return "nlcd2021";
    case Cop30:
        return "cop30";
    case Cop90:
        return "cop90";
    }
    return "";
}

} // namespace testing_support
