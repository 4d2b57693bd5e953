#pragma once
// Whether a folder can take the tiles, asked without entering it: the working directory stays
// where the program started.

#include <string>

namespace platform {

// Whether the UTF-8 path `directory` names a folder that could be entered. False, with errno
// saying why (as entering it would have failed), when it cannot be.
[[nodiscard]] bool IsUsableDirectory(const std::string& directory);

} // namespace platform
