/*
 * Estimates the disk space a fetch needs and compares it with what the output directory has free.
 * BytesNeeded gives the figure that SpaceProblem takes as `needed`; the free bytes come through a
 * replaceable function pointer, held in an atomic so that it can be swapped while another thread
 * reads it.
 */
#include "download/SpaceCheck.h"

#include "download/FetchEngine.h"
#include "planning/Products.h"
#include "platform/FreeSpace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace download {

std::int64_t ResultBytes(DataType type) {
    return planning::ProductOf(type).resultBytes;
}

std::int64_t BytesNeeded(const std::deque<TileJob>& jobs) {
    std::int64_t results = 0;
    std::vector<std::int64_t> downloads;
    for (const TileJob& job : jobs) {
        results += ResultBytes(job.plan.dataType);
        downloads.push_back(job.plan.estimate);
    }
    const std::size_t together =
        std::min(downloads.size(), static_cast<std::size_t>(MaxTransfers + MaxWorkers));
    // Which downloads will overlap is not known beforehand, so the largest estimates are taken as
    // the worst case. With fewer jobs than `together` could allow, all of them are summed.
    std::partial_sort(downloads.begin(), downloads.begin() + static_cast<long>(together),
                      downloads.end(), std::greater<>());
    std::int64_t inFlight = 0;
    for (std::size_t i = 0; i < together; ++i)
        inFlight += downloads[i];
    return results + inFlight;
}

namespace {

std::atomic<FreeBytesSource> g_freeBytes{FreeBytesOnDisk};

} // namespace

std::optional<std::int64_t> FreeBytesOnDisk(const std::string& directory) {
    const std::optional<std::uint64_t> free = platform::FreeBytes(directory);
    if (!free)
        return std::nullopt;
    return static_cast<std::int64_t>(*free);
}

FreeBytesSource SetFreeBytesSource(FreeBytesSource source) {
    // Null puts the real disk reading back, so the pointer SpaceProblem calls is never null.
    return g_freeBytes.exchange(source ? source : FreeBytesOnDisk);
}

std::optional<std::string> SpaceProblem(const std::string& directory, std::int64_t needed) {
    const std::optional<std::int64_t> free = g_freeBytes.load()(directory);
    if (!free)
        return std::nullopt;
    const std::int64_t available = *free;
    // Exactly enough space is accepted: 500 MB free for 500 MB needed is no problem.
    if (available >= needed)
        return std::nullopt;
    char text[256];
    std::snprintf(text, sizeof text,
                  " has %.1f MB free, but this fetch needs about %.1f MB for its downloads and "
                  "tiles. Free some space or choose another directory.",
                  static_cast<double>(available) / 1e6, static_cast<double>(needed) / 1e6);
    return "The output directory " + directory + text;
}

} // namespace download
