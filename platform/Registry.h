#pragma once
// The per-user key/value store that stands in for the registry's HKEY_CURRENT_USER: keys hold
// named text values. On Linux it is one text file in the user's configuration folder
// ($XDG_CONFIG_HOME/kestrune/settings.conf, else ~/.config/...), replaced atomically on every
// write, so a crash never leaves half a file. A missing, unreadable or damaged file reads as
// if no key existed; a damaged one is kept beside the new one (".damaged") when it is replaced.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform {

enum class RegStatus {
    Ok,
    NotFound, // the key (or value) does not exist
    Failed,   // the store could not be read or written
};

enum class RegAccess { Read, Write };

class RegistryKey {
public:
    bool IsOpen() const { return m_open; }

private:
    friend RegStatus RegOpenKey(const std::string&, RegAccess, RegistryKey&);
    friend RegStatus RegCreateKey(const std::string&, RegistryKey&);
    friend RegStatus RegQueryValue(const RegistryKey&, const std::string&, std::string&,
                                   std::size_t);
    friend RegStatus RegSetValue(RegistryKey&, const std::string&, const std::string&);
    friend void RegCloseKey(RegistryKey&);
    bool m_open = false;
    std::string m_path;
    std::map<std::string, std::string> m_values; // snapshot taken when opened for reading
};

RegStatus RegOpenKey(const std::string& keyPath, RegAccess access, RegistryKey& key);
RegStatus RegCreateKey(const std::string& keyPath, RegistryKey& key);
// The value's stored data, at most `bufferSize` bytes; larger data fail like a short buffer.
RegStatus RegQueryValue(const RegistryKey& key, const std::string& name, std::string& data,
                        std::size_t bufferSize);
RegStatus RegSetValue(RegistryKey& key, const std::string& name, const std::string& text);
void RegCloseKey(RegistryKey& key);

// Where the store lives.
std::filesystem::path RegistryFilePath();

} // namespace platform
