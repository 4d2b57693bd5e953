/*
 * Checks that a resumed download continues the file on disk: ResumeOverlap sets how many bytes to
 * repeat, ReadPartTail loads them, and MatchOverlap compares them chunk by chunk as they arrive.
 */
#include "download/ResumeProof.h"

#include "download/PartialDownload.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace download {

namespace {

// Enough that a shifted or foreign body cannot repeat it by chance, little beside a tile.
constexpr std::int64_t MaxOverlap = 64 * 1024;

} // namespace

// At most half of the .part: 1000 bytes repeat 500, 1 MiB repeats 65536.
std::int64_t ResumeOverlap(std::int64_t partBytes) {
    return std::min(MaxOverlap, partBytes / 2);
}

bool ReadPartTail(const std::string& fileName, std::int64_t end, std::int64_t length,
                  std::string& tail) {
    tail.assign(static_cast<std::size_t>(length), '\0');
    if (length == 0)
        return true;
    std::ifstream part(platform::PathFromUtf8(PartName(fileName)), std::ios::binary);
    part.seekg(static_cast<std::streamoff>(end - length));
    part.read(tail.data(), static_cast<std::streamsize>(length));
    return part && part.gcount() == static_cast<std::streamsize>(length);
}

std::int64_t MatchOverlap(const std::string& overlap, std::size_t& seen, const char* data,
                          std::size_t count) {
    // A chunk may run past the overlap: with 400 of 500 bytes seen, a chunk of 300 compares 100
    // and leaves 200 as new.
    const std::size_t compared = std::min(count, overlap.size() - seen);
    if (std::memcmp(overlap.data() + seen, data, compared) != 0)
        return -1;
    seen += compared;
    return static_cast<std::int64_t>(compared);
}

} // namespace download
