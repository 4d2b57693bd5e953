#include "platform/UserFolders.h"

#include <cstdlib>
#include <cwchar>

namespace platform {

namespace {

// $`variable` when it is an absolute path, else the system's own folder `known` (APPDATA,
// LOCALAPPDATA), else `underProfile` in the user's profile.
std::filesystem::path UserFolder(const wchar_t* variable, const wchar_t* known,
                                 const wchar_t* underProfile) {
    if (const wchar_t* named = ::_wgetenv(variable); named && *named) {
        std::filesystem::path folder(named);
        if (folder.is_absolute())
            return folder;
    }
    if (const wchar_t* folder = ::_wgetenv(known); folder && *folder)
        return folder;
    if (const wchar_t* profile = ::_wgetenv(L"USERPROFILE"); profile && *profile)
        return std::filesystem::path(profile) / L"AppData" / underProfile;
    return std::filesystem::temp_directory_path();
}

} // namespace

std::filesystem::path UserConfigFolder() {
    return UserFolder(L"XDG_CONFIG_HOME", L"APPDATA", L"Roaming");
}

std::filesystem::path UserCacheFolder() {
    return UserFolder(L"XDG_CACHE_HOME", L"LOCALAPPDATA", L"Local");
}

} // namespace platform
