#include "download/SizeLimit.h"

namespace {

struct Limit {
    std::int64_t megabytes;
    const char* name;
};

Limit LimitOf(DataType type) {
    switch (type) {
    case Srtm1:
        return {100, "SRTM"};
    case Ned1:
        return {250, "NED 1\""};
    case Ned13:
        return {600, "NED 1/3\""};
    case Nlcd2021:
        return {500, "NLCD"};
    }
    return {100, "known"};
}

} // namespace

std::int64_t TileSizeLimit(DataType type) {
    return LimitOf(type).megabytes * 1'000'000;
}

std::string OverSizeLimitReason(DataType type) {
    const Limit limit = LimitOf(type);
    return std::string("larger than any ") + limit.name + " tile (" +
           std::to_string(limit.megabytes) + " MB)";
}
