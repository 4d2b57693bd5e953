#pragma once
// Moving a tile's body between the store and a project, with its digest taken on the way.
// Private to cache/.

#include <cstdint>
#include <string>

namespace cache_detail {

struct BodyFacts {
    std::int64_t size = 0;
    std::string digest; // Digest.h
};

// The size and digest of the regular file `path` (never through a link): 0 or the errno.
[[nodiscard]] int DigestOf(const std::string& path, BodyFacts& facts);

// Makes the new file `to` (readable by its owner alone when `ownerOnly`, else as the umask
// lets) with `from`'s bytes: sharing its blocks where the file system can, copying otherwise.
// `facts` are `from`'s as read. 0 or the errno; `to` is gone again after a failure.
[[nodiscard]] int CloneOrCopy(const std::string& from, const std::string& to, bool ownerOnly,
                              BodyFacts& facts);

// A second name `to` for the file `from`: 0 or the errno (EXDEV across file systems).
[[nodiscard]] int HardLink(const std::string& from, const std::string& to);

} // namespace cache_detail
