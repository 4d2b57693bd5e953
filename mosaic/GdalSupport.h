#pragma once
// GDAL handles owned by unique_ptr, GDAL's messages collected instead of printed, and the
// block cache bounded while a mosaic is built.

#include "postprocess/GdalSetup.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mosaic_detail {

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<void, DatasetCloser>;

// `value` with every digit a double holds, in the C locale: for GDAL's arguments and VRTs.
std::string ExactNumber(double value);

// The CRS as WKT2 text, "" when GDAL cannot write it.
std::string WktOf(OGRSpatialReferenceH srs);

// Writes `text` as the file GDAL knows by `name` (on disk or in its memory files). False when
// it could not be written whole.
bool WriteGdalFile(const std::string& name, const std::string& text);

// An argv-style list for the GDAL utility functions.
class ArgumentList {
public:
    void Add(std::string argument) { m_arguments.push_back(std::move(argument)); }
    char** Get();

private:
    std::vector<std::string> m_arguments;
    std::vector<char*> m_pointers;
};

// While it lives, GDAL's messages are kept rather than printed: the last failure's text, the
// first failure's system error, and every warning, for the step to judge. Those of GDAL's own
// threads (a COG's compression) too: a write that fails there is told nowhere else. They may
// nest on one thread; the innermost one alive takes the messages.
class GdalMessages {
public:
    GdalMessages();
    ~GdalMessages();
    GdalMessages(const GdalMessages&) = delete;
    GdalMessages& operator=(const GdalMessages&) = delete;
    // The text of the last error GDAL reported, "" when none.
    std::string LastError() const;
    // The system's error number (errno) when GDAL reported its first failure since the last
    // ForgetErrors, 0 when none: a write that fails leaves its cause there.
    int FirstErrorCause() const;
    // Whether GDAL reported a failure, on any thread, since the last ForgetErrors.
    bool Failed() const;
    std::vector<std::string> Warnings() const;
    // The texts of the failures since the last ForgetErrors, the first few dozen of them: a
    // block that does not decode names its file in one, which a later one may not repeat.
    std::vector<std::string> Errors() const;
    void ForgetErrors();

private:
    static void CPL_STDCALL Handler(CPLErr level, CPLErrorNum number, const char* message);
    mutable std::mutex m_mutex;
    CPLErrorHandler m_previousGlobal = nullptr;
    GdalMessages* m_outer = nullptr; // the one whose global handler this one replaced
    std::string m_lastError;
    int m_firstErrorCause = 0;
    bool m_failed = false;
    std::vector<std::string> m_warnings;
    std::vector<std::string> m_errors;
};

// GDAL's block cache defaults to a share of the machine's memory; a mosaic reads every tile
// once, so a small cache is as fast and keeps memory flat however many tiles there are.
class BoundedBlockCache {
public:
    explicit BoundedBlockCache(std::int64_t bytes);
    ~BoundedBlockCache();
    BoundedBlockCache(const BoundedBlockCache&) = delete;
    BoundedBlockCache& operator=(const BoundedBlockCache&) = delete;

private:
    std::int64_t m_previous;
};

// While it lives, GDAL computes overviews (and warps) on this thread with every core, as the
// COG's NUM_THREADS does for its compression.
class AllCoresForOverviews : public postprocess_detail::ThreadConfigOption {
public:
    AllCoresForOverviews() : ThreadConfigOption("GDAL_NUM_THREADS", "ALL_CPUS") {}
};

// Registers GDAL's drivers once per process.
void RegisterDrivers();

} // namespace mosaic_detail
