#pragma once

#include <cstdint>
#include <string_view>

// The products, stored as a 16-bit integer in the dialog and in every job. 3 is unused; the
// numbers of the first four never change.
enum DataType : std::int16_t {
    Srtm1 = 0,
    Ned1 = 1,
    Ned13 = 2,
    Nlcd2021 = 4,
    Cop30 = 5, // Copernicus DEM GLO-30
    Cop90 = 6, // Copernicus DEM GLO-90
};

// Planning's guess of a file's size in bytes, until its transfer announces the real one.
std::int64_t EstimatedBytes(DataType type);

// A product's short name ("srtm1", "ned1", ...): kestrune-fetch's --type, the report and the
// names of mosaic files say it.
std::string_view ProductShortName(DataType type);
// The product a short name stands for; false when it stands for none.
bool ProductFromShortName(std::string_view name, DataType& type);
