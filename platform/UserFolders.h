#pragma once
// Where a user's own files for Kestrune go.

#include <filesystem>

namespace platform {

// The folder of the user's configuration: $XDG_CONFIG_HOME when it is an absolute path (on
// every system, so a test or a user can move it), else ~/.config on Linux and %APPDATA% on
// Windows.
std::filesystem::path UserConfigFolder();

// The folder for what the user's programs may rebuild at will (downloads kept for later):
// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache on Linux and %LOCALAPPDATA% on
// Windows.
std::filesystem::path UserCacheFolder();

} // namespace platform
