#include "platform/UserFolders.h"

#include <cstdlib>
#include <cwchar>

namespace platform {

std::filesystem::path UserConfigFolder() {
    if (const wchar_t* config = ::_wgetenv(L"XDG_CONFIG_HOME"); config && *config) {
        std::filesystem::path folder(config);
        if (folder.is_absolute())
            return folder;
    }
    if (const wchar_t* appData = ::_wgetenv(L"APPDATA"); appData && *appData)
        return appData;
    if (const wchar_t* profile = ::_wgetenv(L"USERPROFILE"); profile && *profile)
        return std::filesystem::path(profile) / L"AppData" / L"Roaming";
    return std::filesystem::temp_directory_path();
}

std::filesystem::path UserCacheFolder() {
    if (const wchar_t* cache = ::_wgetenv(L"XDG_CACHE_HOME"); cache && *cache) {
        std::filesystem::path folder(cache);
        if (folder.is_absolute())
            return folder;
    }
    if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local && *local)
        return local;
    if (const wchar_t* profile = ::_wgetenv(L"USERPROFILE"); profile && *profile)
        return std::filesystem::path(profile) / L"AppData" / L"Local";
    return std::filesystem::temp_directory_path();
}

} // namespace platform
