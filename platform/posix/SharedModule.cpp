/*
 * Loads a shared library, looks up symbols in it, and finds the running program through /proc.
 */
#include "platform/SharedModule.h"

#include <dlfcn.h>
#include <system_error>

namespace platform {

bool SharedModule::Load(const std::filesystem::path& path, std::string& problem) {
    // RTLD_NOW makes an unresolved function fail the load here instead of at its first call;
    // RTLD_LOCAL keeps the module's symbols from libraries loaded later.
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        problem = ::dlerror();
    return m_handle != nullptr;
}

void* SharedModule::Symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

std::filesystem::path ProgramPath() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}

} // namespace platform
