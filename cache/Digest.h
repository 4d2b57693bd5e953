#pragma once
// The digest the cache records and checks every tile's body by: XXH3's 128 bits, strong against
// any damage a disk or a copy does and read at memory speed, so that checking a tile on every
// use costs next to nothing beside preparing it. (Whoever may write the cache's folder may write
// its records too: no digest kept there could tell a forged tile.) Private to cache/.

#include <cstddef>
#include <memory>
#include <string>

namespace cache_detail {

class BodyDigest {
public:
    BodyDigest();
    ~BodyDigest();
    BodyDigest(const BodyDigest&) = delete;
    BodyDigest& operator=(const BodyDigest&) = delete;

    void Update(const void* data, std::size_t size);
    // The digest in 32 lower-case hex digits.
    std::string Hex() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The digest of a short text.
std::string DigestOf(const std::string& text);

} // namespace cache_detail
