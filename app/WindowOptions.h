#pragma once
// What `kestrune` answers on the terminal without opening its window: --help and --version.
// Any other argument is left to the toolkit (-platform, -style, ...).

#include <cstdio>
#include <optional>

// When the arguments ask for help or the version, prints it to `out` and returns the exit
// status; nullopt when the window is to start.
std::optional<int> AnswerWithoutWindow(int argc, char* const argv[], std::FILE* out);

// The --help text of `kestrune`.
const char* WindowUsageText();
