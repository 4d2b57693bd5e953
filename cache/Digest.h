#pragma once
// SHA-256, as the cache records and checks every tile's body. Private to cache/.

#include <cstddef>
#include <memory>
#include <string>

namespace cache_detail {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t size);
    // The digest in lower-case hex; the object is spent.
    std::string Hex();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The digest of a short text.
std::string Sha256Of(const std::string& text);

} // namespace cache_detail
