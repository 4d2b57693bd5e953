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
    // A GLO-30 tile is 3600 x 3600 Float32 cells at most (52 MB before compression); GLO-90
    // a ninth of that.
    case Cop30:
        return {150, "Copernicus GLO-30"};
    case Cop90:
        return {20, "Copernicus GLO-90"};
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
