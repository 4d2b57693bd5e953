#pragma once
// GDAL made ready once per process, for every part that uses it (the conversions, the tile
// checks, the mosaic): a bounded block cache, then the drivers.

#include <optional>
#include <string>

namespace postprocess_detail {

// Safe to call from any thread, any number of times; only the first call does anything.
void EnsureGdal();

// While it lives, GDAL's warnings and errors are not printed: neither this thread's nor those
// of GDAL's own decoding threads, which work for it without its handler. A check says what is
// wrong in its own words; GDAL's last error is still kept for it to read. Debug messages still
// go where CPL_DEBUG sends them.
class QuietGdal {
public:
    QuietGdal();
    ~QuietGdal();
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// While it lives, GDAL's option `name` is `value` for the calling thread only; then the thread
// has what it had before. The user's settings keep holding for everything else.
class ThreadConfigOption {
public:
    ThreadConfigOption(const char* name, const char* value);
    ~ThreadConfigOption();
    ThreadConfigOption(const ThreadConfigOption&) = delete;
    ThreadConfigOption& operator=(const ThreadConfigOption&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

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
    std::optional<ThreadConfigOption> m_threads;
};

} // namespace postprocess_detail
