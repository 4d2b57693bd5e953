/*
 * Loads a dynamic library and looks up symbols in it, and finds the running program's own path.
 * Until Load has succeeded, Symbol returns null.
 */
#include "platform/SharedModule.h"

#include "platform/Utf8Path.h"
#include "platform/win32/Win32Support.h"

#include <vector>

namespace platform {

bool SharedModule::Load(const std::filesystem::path& path, std::string& problem) {
    // The module's own folder is searched for the libraries it needs, not the program's.
    const HMODULE module =
        ::LoadLibraryExW(path.wstring().c_str(), nullptr,
                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) {
        // Taken before the message is built, as other calls could replace it.
        const DWORD error = ::GetLastError();
        problem =
            "cannot load " + Utf8FromPath(path) + " (Windows error " + std::to_string(error) + ")";
        return false;
    }
    m_handle = module;
    return true;
}

void* SharedModule::Symbol(const char* name) const {
    if (!m_handle)
        return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

std::filesystem::path ProgramPath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A result that fills the buffer is a path cut short, since a complete one leaves room for
        // the terminator: the buffer grows from 260 characters to 520 and so on.
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace platform
