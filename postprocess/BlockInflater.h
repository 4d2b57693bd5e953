#pragma once
// Checks the zlib-wrapped blocks of a DEFLATE TIFF without keeping what they unpack to: each
// block is inflated through a small window, which proves its length and its checksum while a
// whole-tile buffer (megabytes for a large block) is never needed.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <vector>

namespace postprocess_detail {

class BlockInflater {
public:
    BlockInflater();
    ~BlockInflater();
    BlockInflater(const BlockInflater&) = delete;
    BlockInflater& operator=(const BlockInflater&) = delete;

    // How many bytes the block stored as `size` bytes at `offset` of `file` inflates to;
    // nothing when the file does not hold them, or they are damaged, cut short, or inflate to
    // more than `limit`.
    std::optional<std::size_t> InflatedSizeAt(std::istream& file, std::uint64_t offset,
                                              std::uint64_t size, std::size_t limit);

    // The same for `size` bytes in memory.
    std::optional<std::size_t> InflatedSize(const unsigned char* packed, std::size_t size,
                                            std::size_t limit);

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::vector<unsigned char> m_window;
    std::vector<unsigned char> m_packed;
};

} // namespace postprocess_detail
