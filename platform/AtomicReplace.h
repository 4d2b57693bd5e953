#pragma once
// Renames that put a finished file in place in one step: whoever opens the name sees the old
// file or the new one, never neither and never half of one. Paths are UTF-8. Each returns 0, or
// the errno of the failure.

#include <string>

namespace platform {

// Gives `from` the name `to`, replacing the file `to` names. A folder replaces only an empty
// folder (EEXIST or ENOTEMPTY otherwise).
[[nodiscard]] int ReplaceByRename(const std::string& from, const std::string& to);

// Gives `from` the name `to` only when nothing has that name: EEXIST when something has.
[[nodiscard]] int RenameWithoutReplacing(const std::string& from, const std::string& to);

// Makes the renames done in `directory` last through a power cut.
void SyncDirectory(const std::string& directory);

} // namespace platform
