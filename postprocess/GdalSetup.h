#pragma once
// GDAL made ready once per process, for every part that uses it (the conversions, the tile
// checks, the mosaic): a bounded block cache, then the drivers.

namespace postprocess_detail {

// Safe to call from any thread, any number of times; only the first call does anything.
void EnsureGdal();

// Decoding a compressed GeoTIFF on one core leaves the rest idle while the last large tiles of
// a fetch convert alone. GDAL decodes in one pool shared by every conversion of the process, so
// asking for all cores lets one conversion use them and ten at once share them without more
// threads. A user's own GDAL_NUM_THREADS wins, so the setting is thread-local and made only when
// the process has none.
class ThreadedDecode {
public:
    ThreadedDecode();
    ~ThreadedDecode();
    ThreadedDecode(const ThreadedDecode&) = delete;
    ThreadedDecode& operator=(const ThreadedDecode&) = delete;

private:
    bool m_set = false;
};

} // namespace postprocess_detail
