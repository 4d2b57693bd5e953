#include "cache/Digest.h"

#include <xxhash.h>
// Where the library carries them, the versions that pick the processor's widest vectors when
// first called (AVX2, AVX-512): a quarter less time for every tile's check.
#if defined(__x86_64__) && !defined(XXH_INLINE_ALL) && __has_include(<xxh_x86dispatch.h>)
#include <xxh_x86dispatch.h>
#endif

#include <cstdio>
#include <new>

namespace cache_detail {

struct BodyDigest::State {
    XXH3_state_t* state = nullptr;
};

BodyDigest::BodyDigest() : m_state(std::make_unique<State>()) {
    m_state->state = XXH3_createState();
    if (!m_state->state || XXH3_128bits_reset(m_state->state) != XXH_OK)
        throw std::bad_alloc();
}

BodyDigest::~BodyDigest() {
    XXH3_freeState(m_state->state);
}

void BodyDigest::Update(const void* data, std::size_t size) {
    (void)XXH3_128bits_update(m_state->state, data, size); // fails only for a null state
}

std::string BodyDigest::Hex() const {
    const XXH128_hash_t hash = XXH3_128bits_digest(m_state->state);
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return hex;
}

std::string DigestOf(const std::string& text) {
    BodyDigest digest;
    digest.Update(text.data(), text.size());
    return digest.Hex();
}

} // namespace cache_detail
