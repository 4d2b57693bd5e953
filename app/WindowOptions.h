#pragma once
// What `kestrune` answers on the terminal without opening its window: --help and --version.
// Any other argument is left to the window system (Qt's -platform, -style, ...).

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// The end of the help that belongs to the window system the program is built for: its own
// options, where the settings live. Each main() gives its own.
inline constexpr std::string_view kQtUsageNote =
    "Other options are the Qt toolkit's own (for example -platform offscreen).\n"
    "Settings live in $XDG_CONFIG_HOME/kestrune/settings.conf.\n";
inline constexpr std::string_view kWindowsUsageNote =
    "Settings live in the registry, HKEY_CURRENT_USER\\Software\\Kestrune (in\n"
    "kestrune\\settings.conf under %XDG_CONFIG_HOME% when that names a folder).\n";

// When the arguments ask for help or the version, prints it to `out` and returns the exit
// status; nullopt when the window is to start.
std::optional<int> AnswerWithoutWindow(int argc, char* const argv[], std::FILE* out,
                                       std::string_view systemNote);

// The --help text of `kestrune`.
std::string WindowUsageText(std::string_view systemNote);
