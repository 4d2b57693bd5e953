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
    return 0;
}
