#include "platform/SharedModule.h"

#include <dlfcn.h>
#include <sys/auxv.h>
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

namespace {

// The file the kernel executed, as the loader was told it (AT_EXECFN: the path given to execve,
// which a shell has already looked up in PATH), taken whole before main can change the working
// directory. Needs no /proc, which a chroot or a minimal container may lack.
std::filesystem::path ExecutedFile() {
    const char* executed = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (!executed || !*executed)
        return {};
    std::error_code ec;
    std::filesystem::path path = std::filesystem::canonical(executed, ec);
    return ec ? std::filesystem::path() : path;
}

const std::filesystem::path kExecutedFile = ExecutedFile();

} // namespace

std::filesystem::path ProgramPath() {
    return kExecutedFile;
}

} // namespace platform
