#pragma once
// The per-user key/value store of the registry's HKEY_CURRENT_USER: keys hold named text
// values. On Windows it is the registry itself (REG_SZ values), unless XDG_CONFIG_HOME names a
// folder: then, as everywhere else, the file below. On Linux it is one text file in the user's
// configuration folder
// ($XDG_CONFIG_HOME/kestrune/settings.conf, else ~/.config/...), replaced atomically on every
// write, so a crash never leaves half a file.
//
// Reads come from a snapshot in memory, taken from the file the first time the store is opened
// (or when its path changes) and replaced by what this process writes; the file is not read
// again for every value. Writes read the file afresh under a lock, so values that another
// Kestrune stored meanwhile are kept.
//
// The file is opened without blocking and must be a regular file of at most kRegistryMaxBytes.
// A missing file reads as if no key existed; so does one that is unreadable, not a regular file
// or too large. A damaged line costs only that line (and a damaged "[key]" line the values
// under it): the other values stay readable. Whenever a write replaces a file that was not read
// in full, the old one is first kept as "settings.conf.damaged-<UTC time>", never replacing an
// earlier copy.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// No settings file is this large: a larger one is damaged, and a write that would make one
// fails.
inline constexpr std::size_t kRegistryMaxBytes = std::size_t{1} << 20;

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
    std::shared_ptr<void> m_system; // the system registry's open key, when that is the store
    std::string m_path;
    std::map<std::string, std::string> m_values; // snapshot taken when opened for reading
};

RegStatus RegOpenKey(const std::string& keyPath, RegAccess access, RegistryKey& key);
RegStatus RegCreateKey(const std::string& keyPath, RegistryKey& key);
// The value's stored data, at most `bufferSize` bytes; larger data fail like a short buffer.
RegStatus RegQueryValue(const RegistryKey& key, const std::string& name, std::string& data,
                        std::size_t bufferSize);
// Failed, storing nothing, when the store cannot be written or would grow over kRegistryMaxBytes.
RegStatus RegSetValue(RegistryKey& key, const std::string& name, const std::string& text);
void RegCloseKey(RegistryKey& key);

// Where the store lives.
std::filesystem::path RegistryFilePath();

// The last thing found wrong with the store's file in this process, for a front end to tell
// the user: empty while every read found it whole or absent. Names the file, the skipped lines
// or why it was refused, and the damaged copy kept when a write replaced it.
std::string RegistryProblem();

} // namespace platform
