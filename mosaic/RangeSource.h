#pragma once
// Where the raster of the box gets the bytes of the files that lie on a server: the program's own
// transfers, which keep every rule of a fetch (https only, size limits, retries, the proxy and
// the authorities, validators). The raster module only decodes what they bring; it never opens
// a connection of its own. Called from several threads at once.

#include "planning/DataType.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace mosaic {

struct RemoteRequest {
    std::string url;
    DataType dataType = Srtm1;
    bool coverageService = false; // a coverage service's answer (its refusals say why)
    // The bytes asked for, first to last; -1: the whole body.
    std::int64_t first = -1;
    std::int64_t last = -1;
    // The version the bytes must be of ("" any) and the file size they must name (-1 any).
    std::string validator;
    std::int64_t fileSize = -1;
};

struct RemoteAnswer {
    enum class Result { Received, NotOnServer, Failed, VersionChanged, Cancelled };
    Result result = Result::Failed;
    std::string reason;         // why not Received, as a fetch's tile line says it
    bool whole = false;         // the body is the whole file (a range answered with a 200)
    std::int64_t fileSize = -1; // the whole file's size the answer names; -1 not said
    std::string validator;      // the version it is of; "" none that a range may name
    std::int64_t bytes = 0;     // body bytes received, over every try
    int requests = 0;           // requests made, retries included
    // The whole file came from the tile cache (no request was made): whole is set too.
    bool fromCache = false;
};

class RangeSource {
public:
    virtual ~RangeSource() = default;
    // The body (or the range asked for, which may come as the whole file) into `file`.
    virtual RemoteAnswer ToFile(const RemoteRequest& request,
                                const std::filesystem::path& file) = 0;
    // Exactly the range asked for, of the version and size asked for, into `buffer`.
    virtual RemoteAnswer ToBuffer(const RemoteRequest& request, void* buffer) = 0;
    // The whole file ToFile last brought for `url` (asked whole, or a range answered with all of
    // it) made the tile's cells: a source that keeps whole tiles may keep it now, before the file
    // is removed. On the thread that read the tile.
    virtual void WholeTileRead(const std::string& url) { (void)url; }
    // Body bytes received so far by all requests.
    virtual std::int64_t Received() const = 0;
    // Every request running or to come ends as cancelled, within a second.
    virtual void Cancel() = 0;
};

} // namespace mosaic
