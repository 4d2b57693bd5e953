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
    // From a 206's Content-Range: where the bytes sent start, and the file's whole size (-1
    // when not said).
    std::int64_t rangeStart = -1;
    std::int64_t fileSize = -1;
};

// Asks `keepGoing` on GDAL's progress calls: false stops the transfer.
struct CancelRelay {
    const std::function<bool()>* keepGoing;
    static int CPL_STDCALL Call(double, const char*, void* self) {
        return (*static_cast<CancelRelay*>(self)->keepGoing)() ? TRUE : FALSE;
    }
};

// The certificate folder every request of this process names from now on; empty: libcurl's
// own. Set while no request runs.
void UseCertificateFolder(const std::filesystem::path& folder);

// `connection`, when not empty, names a connection kept open for the next request of the same
// name (see CloseConnection).
Download Get(const std::string& url, const std::filesystem::path& file, const std::string& range,
             const mosaic::RemoteSettings& settings, const std::function<bool()>& keepGoing,
             const std::string& connection = "");

// The `size` bytes of `url` from `offset` into `buffer`, by a ranged GET on the connection
// `connection`: complete only when a 206 sent exactly those bytes.
Download GetRange(const std::string& url, std::int64_t offset, std::size_t size, void* buffer,
                  const std::function<bool()>& keepGoing, const std::string& connection);

// Closes the connection Get or GetRange kept open under `name`.
void CloseConnection(const std::string& name);

// Body bytes Get and GetRange received so far in this process, on every thread, counted as
// they arrive.
std::int64_t BytesReceivedSoFar();

// A failure of the moment, worth another try.
bool IsTransientStatus(long status);
// The server says the tile is not there.
bool IsNotOnServer(long status);
std::string StatusReason(const Download& download);
// Why a range read failed when the server answered it with the whole file.
inline constexpr const char* kRangesRefused = "the server answered a range with the whole file";

// A range read failed because the server answered it with the whole file.
bool RefusesRanges(const std::string& message);

std::string Lowercase(std::string text);
// The raster inside a downloaded archive, as GDAL names it; "" when there is none.
std::string RasterInArchive(const std::filesystem::path& archive);
// A tiled GeoTIFF is read block by block; strips would be read whole rows at a time, so such a
// file is fetched whole.
bool IsTiled(GDALDatasetH dataset);

} // namespace mosaic_detail
