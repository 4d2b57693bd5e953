#include "mosaic/GdalSupport.h"

#include "postprocess/GdalSetup.h"

#include <algorithm>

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

void CPL_STDCALL GdalMessages::Handler(CPLErr level, CPLErrorNum, const char* message) {
    if (level == CE_Failure || level == CE_Fatal)
        static_cast<GdalMessages*>(CPLGetErrorHandlerUserData())->m_lastError =
            message ? message : "";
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
