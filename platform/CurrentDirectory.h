#pragma once
// The working directory, against which every download and result path is resolved.

#include <string>

namespace platform {

// Makes the UTF-8 path `directory` current. False, with errno saying why, when it cannot be.
[[nodiscard]] bool ChangeCurrentDirectory(const std::string& directory);

} // namespace platform
