#pragma once
// A shared library loaded at run time (a .so on Linux, a .dll on Windows), and where the
// running program lies, to find one installed beside it.

#include <filesystem>
#include <string>

namespace platform {

#ifdef _WIN32
inline constexpr const char* kSharedModuleExtension = ".dll";
#else
inline constexpr const char* kSharedModuleExtension = ".so";
#endif

// A loaded library, never unloaded: its functions may be in use until the program ends.
class SharedModule {
public:
    // Loads `path` with every symbol bound now, its own kept to itself. False, with `problem`
    // saying why, when it cannot be loaded.
    bool Load(const std::filesystem::path& path, std::string& problem);
    bool Loaded() const { return m_handle != nullptr; }
    // The library's symbol `name`, or null.
    void* Symbol(const char* name) const;

private:
    void* m_handle = nullptr;
};

// The running program's own file; empty when the system does not say.
std::filesystem::path ProgramPath();

} // namespace platform
