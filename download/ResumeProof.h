#pragma once
// A resume is proven, not trusted: it asks for the rest from a little before the .part's end,
// and the answer must repeat the bytes already on disk there before its new bytes are taken. A
// server that sends the right Content-Range and validator over a body shifted by a few bytes
// would otherwise have the tile published as a patchwork.

#include <cstddef>
#include <cstdint>
#include <string>

namespace download {

// Why the rest a server sent was not taken; the .part goes and the tile is fetched whole.
enum class ResumeFault {
    None,
    Range,     // another start, end, total or version than the .part asks for
    Overlap,   // the repeated bytes differ from those on disk
    PastTotal, // more than the file the first answer described
};

// How many of the .part's last bytes a resume of a .part of `partBytes` asks for again.
std::int64_t ResumeOverlap(std::int64_t partBytes);

// The `length` bytes of the .part of `fileName` before its byte `end`; false when they cannot
// be read (the resume then starts from zero).
bool ReadPartTail(const std::string& fileName, std::int64_t end, std::int64_t length,
                  std::string& tail);

// Compares the head of a resumed body with the bytes on disk, `seen` of them matched so far:
// how many of the `count` bytes at `data` belonged to the overlap (all matched), or -1 at the
// first that differs.
std::int64_t MatchOverlap(const std::string& overlap, std::size_t& seen, const char* data,
                          std::size_t count);

} // namespace download
