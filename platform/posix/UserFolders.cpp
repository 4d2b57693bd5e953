#include "platform/UserFolders.h"

#include <cstdlib>

namespace platform {

namespace {

// $`variable` when it is an absolute path, else `underHome` in the home folder.
std::filesystem::path XdgFolder(const char* variable, const char* underHome) {
    const char* named = std::getenv(variable);
    if (named && *named == '/')
        return named;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / underHome;
}

} // namespace

std::filesystem::path UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path UserCacheFolder() {
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

} // namespace platform
