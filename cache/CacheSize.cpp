/*
 * Settles where the cache lives and how large it may grow, and turns sizes into text and back.
 * TileCache::Open takes the folder and the cap from here when its settings leave them empty or 0.
 * The functions share no state, and both text directions count in powers of 1000.
 */
#include "cache/TileCache.h"

#include "platform/FreeSpace.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace cache {

namespace {

constexpr std::uint64_t kDefaultCap = 20'000'000'000;

} // namespace

std::filesystem::path DefaultCacheFolder() {
    return platform::UserCacheFolder() / "kestrune";
}

std::uint64_t DefaultCap(const std::filesystem::path& folder) {
    // The folder may not exist yet: its nearest existing parent lies on the same disk.
    std::filesystem::path existing = folder;
    std::error_code ec;
    // The root is its own parent, so comparing the two ends the walk there.
    while (!existing.empty() && !std::filesystem::exists(existing, ec) &&
           existing != existing.parent_path())
        existing = existing.parent_path();
    const std::optional<std::uint64_t> disk = platform::DiskBytes(existing.string());
    // A disk of 100 GB gives 10 GB and one of 1 TB the full 20 GB; an unknown disk size also gives
    // 20 GB.
    return disk ? std::min(kDefaultCap, *disk / 10) : kDefaultCap;
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    double number = 0;
    // Fixed format takes no exponent: "1e3" stops at the e and is refused below as an unknown
    // unit.
    const auto [stop, error] =
        std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    if (error != std::errc() || number < 0 || !std::isfinite(number))
        return std::nullopt;
    std::string unit(stop, text.data() + text.size());
    unit.erase(0, unit.find_first_not_of(' '));
    for (char& c : unit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "500 MB" arrives here as MB, becomes M and scales to 500000000.
    if (unit.size() == 2 && unit[1] == 'B')
        unit.pop_back();
    double scale = 1;
    if (unit == "" || unit == "B")
        scale = 1;
    else if (unit == "K")
        scale = 1e3;
    else if (unit == "M")
        scale = 1e6;
    else if (unit == "G")
        scale = 1e9;
    else if (unit == "T")
        scale = 1e12;
    else
        return std::nullopt;
    const double bytes = number * scale;
    // Just below 2^64 (about 1.845e19), so the cast to 64 bits cannot overflow.
    if (bytes >= 1.8e19)
        return std::nullopt;
    return static_cast<std::uint64_t>(bytes + 0.5);
}

std::string SizeText(std::uint64_t bytes) {
    char text[32];
    const double value = static_cast<double>(bytes);
    if (bytes >= 1'000'000'000)
        std::snprintf(text, sizeof text, "%.1f GB", value / 1e9);
    else if (bytes >= 1'000'000)
        std::snprintf(text, sizeof text, "%.0f MB", value / 1e6);
    else if (bytes >= 1'000)
        std::snprintf(text, sizeof text, "%.0f kB", value / 1e3);
    else
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(bytes),
                      bytes == 1 ? "byte" : "bytes");
    return text;
}

} // namespace cache
