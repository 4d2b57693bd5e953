/*
 * Reads and writes settings as text values, opening the key afresh on each call. A read that finds
 * no key stores the defaults through WriteSetting, then opens the key again to query it.
 */
#include "settings/SettingsStore.h"

#include "platform/Registry.h"

namespace settings {

using platform::RegStatus;

std::string ReadSetting(const std::string& key, const std::string& valueName,
                        const std::string& directoryDefault) {
    platform::RegistryKey handle;
    if (platform::RegOpenKey(key, platform::RegAccess::Read, handle) == RegStatus::NotFound) {
        WriteSetting(key, kDirectoryName, directoryDefault);
        WriteSetting(key, kProxyIpName, "");
        WriteSetting(key, kProxyPortName, "1080");
        WriteSetting(key, kUseProxyName, "false");
        // The writes' results are ignored; this second open shows whether the key now exists and
        // supplies the handle for the query.
        if (platform::RegOpenKey(key, platform::RegAccess::Read, handle) != RegStatus::Ok) {
            // The store cannot be written: run this time on the defaults themselves.
            if (valueName == kDirectoryName)
                return directoryDefault;
            if (valueName == kProxyPortName)
                return "1080";
            if (valueName == kUseProxyName)
                return "false";
            // The proxy address defaults to empty, and names without a default, such as
            // kCaFileName, also end here.
            return {};
        }
    }
    std::string data;
    platform::RegQueryValue(handle, valueName, data, 1024);
    platform::RegCloseKey(handle);
    // Without a zero byte find gives npos, so substr keeps everything; "1080\0" becomes "1080".
    return data.substr(0, data.find('\0'));
}

bool WriteSetting(const std::string& key, const std::string& valueName, const std::string& text) {
    platform::RegistryKey handle;
    RegStatus status = platform::RegOpenKey(key, platform::RegAccess::Write, handle);
    if (status == RegStatus::NotFound)
        status = platform::RegCreateKey(key, handle);
    // Testing the handle covers a failed open and a failed create alike.
    if (!handle.IsOpen())
        return false;
    status = platform::RegSetValue(handle, valueName, text);
    platform::RegCloseKey(handle);
    return status == RegStatus::Ok;
}

std::string SettingsProblem() {
    return platform::RegistryProblem();
}

} // namespace settings
