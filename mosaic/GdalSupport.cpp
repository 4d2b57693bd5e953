#include "mosaic/GdalSupport.h"

#include "postprocess/GdalSetup.h"

#include <algorithm>
#include <cerrno>

namespace mosaic_detail {

char** ArgumentList::Get() {
    m_pointers.clear();
    for (std::string& argument : m_arguments)
        m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
    return m_pointers.data();
}

GdalMessages::GdalMessages() {
    CPLPushErrorHandlerEx(Handler, this);
    CPLErrorReset();
}

GdalMessages::~GdalMessages() {
    CPLPopErrorHandler();
}

void GdalMessages::ForgetErrors() {
    m_lastError.clear();
    m_firstErrorCause = 0;
    m_failed = false;
    CPLErrorReset();
}

void CPL_STDCALL GdalMessages::Handler(CPLErr level, CPLErrorNum, const char* message) {
    // Read before anything here can change it: the failed call set it just now.
    const int cause = errno;
    auto* self = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
    const std::string text = message ? message : "";
    if (level == CE_Warning) {
        self->m_warnings.push_back(text);
        return;
    }
    if (level != CE_Failure && level != CE_Fatal)
        return;
    if (!self->m_failed)
        self->m_firstErrorCause = cause;
    self->m_failed = true;
    self->m_lastError = text;
}

BoundedBlockCache::BoundedBlockCache(std::int64_t bytes) : m_previous(GDALGetCacheMax64()) {
    GDALSetCacheMax64(std::min(bytes, m_previous));
}

BoundedBlockCache::~BoundedBlockCache() {
    GDALSetCacheMax64(m_previous);
}

void RegisterDrivers() {
    postprocess_detail::EnsureGdal();
}

} // namespace mosaic_detail
