#pragma once
// The transfers of a raster of the box read where its tiles lie: one GET into a file, what its
// answer means, and what the file holds.

#include "mosaic/OnlyBox.h"

#include <cpl_port.h>
#include <gdal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace mosaic_detail {

// One GET of `url` into `file`, with `range` ("" for the whole body).
struct Download {
    long status = 0;        // 200, 206, 404, ...; 0 when no answer came
    bool complete = false;  // the body arrived whole (or its range did)
    std::string error;      // why not, in curl's or GDAL's words
    std::int64_t bytes = 0; // body bytes received
    bool overLimit = false; // stopped at the size limit: no second try
};

// Asks `keepGoing` on GDAL's progress calls: false stops the transfer.
struct CancelRelay {
    const std::function<bool()>* keepGoing;
    static int CPL_STDCALL Call(double, const char*, void* self) {
        return (*static_cast<CancelRelay*>(self)->keepGoing)() ? TRUE : FALSE;
    }
};

Download Get(const std::string& url, const std::filesystem::path& file, const std::string& range,
             const mosaic::RemoteSettings& settings, const std::function<bool()>& keepGoing);

// A failure of the moment, worth another try.
bool IsTransientStatus(long status);
// The server says the tile is not there.
bool IsNotOnServer(long status);
std::string StatusReason(const Download& download);
// The HTTP status a GDAL error message names, 0 when it names none.
long StatusInGdalError(const std::string& message);
// GDAL's /vsicurl/ gave up on a server that answers a range with the whole file.
bool RefusesRanges(const std::string& message);
// GDAL's transfer itself failed (reset, cut, timed out), whatever the server meant.
bool IsTransferError(const std::string& message);

std::string Lowercase(std::string text);
// The raster inside a downloaded archive, as GDAL names it; "" when there is none.
std::string RasterInArchive(const std::filesystem::path& archive);
// A tiled GeoTIFF is read block by block; strips would be read whole rows at a time, so such a
// file is fetched whole.
bool IsTiled(GDALDatasetH dataset);

} // namespace mosaic_detail
