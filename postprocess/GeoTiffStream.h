#pragma once
// The verdict on a GeoTIFF's blocks reached while its bytes arrive: fed the file's bytes in
// order from the first, it reads the directories from the head of the file and inflates each
// DEFLATE block as soon as its last byte is in, so that a tile whose last byte has landed is
// already judged. It decides only what the check of the whole file would decide the same way:
// a file whose directories or maps of blocks lie past its head, a block of another compression,
// any other problem are left undecided, for the worker's own check of the file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace postprocess {

class GeoTiffStreamCheck {
public:
    // For a file of `totalBytes` bytes (as the server announced it).
    explicit GeoTiffStreamCheck(std::uint64_t totalBytes);
    ~GeoTiffStreamCheck();
    GeoTiffStreamCheck(const GeoTiffStreamCheck&) = delete;
    GeoTiffStreamCheck& operator=(const GeoTiffStreamCheck&) = delete;

    // The file's next `size` bytes. Called by one thread at a time.
    void Feed(const char* data, std::size_t size);

    // Once every byte is fed: the verdict the check of the whole file would give (the reason
    // for its first damaged block, or none), or nothing when the stream could not decide it or
    // was fed other than `totalBytes` bytes.
    std::optional<std::optional<std::string>> Verdict();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Whether this build can check a GeoTIFF as it arrives (it reads TIFF directories itself).
bool CanCheckGeoTiffAsItArrives();

} // namespace postprocess
