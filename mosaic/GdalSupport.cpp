/*
 * Supports the mosaic's GDAL work: text and files go out through GDAL's own calls, and scoped
 * objects change its process-wide or per-thread settings and put them back. GdalMessages routes
 * errors from its own thread and from GDAL's workers into one handler, which fills fields that a
 * mutex guards and the getters copy out. Such objects must end in the reverse order of their
 * making, since each restores what it found.
 */
#include "mosaic/GdalSupport.h"

#include "postprocess/GdalSetup.h"

#include <cpl_string.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace mosaic_detail {

std::string ExactNumber(double value) {
    char text[64];
    // Seventeen significant digits bring a double back bit for bit: 0.1 is written as
    // 0.10000000000000001.
    CPLsnprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string WktOf(OGRSpatialReferenceH srs) {
    char* wkt = nullptr;
    const char* options[] = {"FORMAT=WKT2_2019", nullptr};
    std::string text;
    if (OSRExportToWktEx(srs, &wkt, options) == OGRERR_NONE && wkt)
        text = wkt;
    // Freed on failure too, as GDAL may have allocated text before failing; null is accepted.
    CPLFree(wkt);
    return text;
}

bool WriteGdalFile(const std::string& name, const std::string& text) {
    VSILFILE* file = VSIFOpenL(name.c_str(), "wb");
    if (!file)
        return false;
    // A short write is only remembered here, so that the file is still closed; the close counts as
    // well, since buffered bytes may fail to reach the disk only then.
    const bool whole = VSIFWriteL(text.data(), 1, text.size(), file) == text.size();
    return VSIFCloseL(file) == 0 && whole;
}

char** ArgumentList::Get() {
    // Rebuilt at each call because Add may move the strings; the pointers hold only until the next
    // Add or the list's end.
    m_pointers.clear();
    for (std::string& argument : m_arguments)
        m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
    return m_pointers.data();
}

namespace {
// The GdalMessages whose handler GDAL's own threads call now; GDAL keeps no way to ask.
std::atomic<GdalMessages*> globalMessages{nullptr};
} // namespace

GdalMessages::GdalMessages() {
    // The pushed handler serves this thread alone and comes before the global one, which catches
    // threads that pushed none.
    CPLPushErrorHandlerEx(Handler, this);
    m_outer = globalMessages.exchange(this);
    m_previousGlobal = CPLSetErrorHandlerEx(Handler, this);
    CPLErrorReset();
}

GdalMessages::~GdalMessages() {
    globalMessages.store(m_outer);
    // The earlier handler gets its own object back as user data; with this one's, it would write
    // into a destroyed object.
    CPLSetErrorHandlerEx(m_previousGlobal, m_outer);
    CPLPopErrorHandler();
}

std::string GdalMessages::LastError() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

int GdalMessages::FirstErrorCause() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_firstErrorCause;
}

bool GdalMessages::Failed() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

std::vector<std::string> GdalMessages::Warnings() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_warnings;
}

std::vector<std::string> GdalMessages::Errors() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

void GdalMessages::ForgetErrors() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lastError.clear();
    m_errors.clear();
    m_firstErrorCause = 0;
    m_failed = false;
    // Clears GDAL's last error for the calling thread only.
    CPLErrorReset();
}

void CPL_STDCALL GdalMessages::Handler(CPLErr level, CPLErrorNum, const char* message) {
    // Read before anything here can change it: the failed call set it just now.
    const int cause = errno;
    auto* self = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
    if (!self)
        return;
    const std::string text = message ? message : "";
    const std::lock_guard<std::mutex> lock(self->m_mutex);
    if (level == CE_Warning) {
        self->m_warnings.push_back(text);
        return;
    }
    if (level != CE_Failure && level != CE_Fatal)
        return;
    // Tested before the flag is set, so later failures leave the first cause alone. After 70
    // failures the cause is the 1st's, the last error the 70th's, and the list holds the first 64.
    if (!self->m_failed)
        self->m_firstErrorCause = cause;
    self->m_failed = true;
    self->m_lastError = text;
    constexpr std::size_t kKeptErrors = 64;
    if (self->m_errors.size() < kKeptErrors)
        self->m_errors.push_back(text);
}

BoundedBlockCache::BoundedBlockCache(std::int64_t bytes) : m_previous(GDALGetCacheMax64()) {
    // Only ever lowers the limit: asking for 256 MB where 64 MB is set leaves 64 MB.
    GDALSetCacheMax64(std::min(bytes, m_previous));
}

BoundedBlockCache::~BoundedBlockCache() {
    GDALSetCacheMax64(m_previous);
}

void RegisterDrivers() {
    postprocess_detail::EnsureGdal();
}

} // namespace mosaic_detail
