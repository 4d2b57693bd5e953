#pragma once

#include <cstdint>

// The four products, stored as a 16-bit integer in the dialog and in every job. 3 is unused.
enum DataType : std::int16_t {
    Srtm1 = 0,
    Ned1 = 1,
    Ned13 = 2,
    Nlcd2021 = 4,
};

// Planning's guess of a file's size in bytes, until its transfer announces the real one.
std::int64_t EstimatedBytes(DataType type);
