#pragma once
// The settings kept between runs: one key with four text values (output directory and proxy),
// plus the tile sources, in the per-user store.

#include <string>

namespace settings {

inline constexpr const char* kKey = "Software\\Kestrune";
inline constexpr const char* kDirectoryName = "Kestrune directory";
inline constexpr const char* kProxyIpName = "Proxy IP address";
inline constexpr const char* kProxyPortName = "Proxy port";
inline constexpr const char* kUseProxyName = "Use Proxy";
// An extra certificate authority for TLS (a company proxy that inspects TLS), read when a fetch
// starts; not among the first-run defaults, and empty means the system's authorities only.
inline constexpr const char* kCaFileName = "CA file";

// The value's text (its data up to the first zero byte). When the key does not exist yet, it
// is first created with the four defaults: the directory `directoryDefault`, no proxy address,
// port "1080", "false". A value that is missing, unreadable or longer than 1,024 bytes reads
// as the empty text.
std::string ReadSetting(const std::string& key, const std::string& valueName,
                        const std::string& directoryDefault);

// Stores one value, creating the key if needed. False when the store cannot be written.
bool WriteSetting(const std::string& key, const std::string& valueName, const std::string& text);

} // namespace settings
