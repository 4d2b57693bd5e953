#pragma once
// The system's own copy between two open files, for CopyRest. Private to platform/.

#include "platform/File.h"

#include <optional>

namespace platform::detail {

// Copies the rest of `from` to `to` in the kernel: 0 or the errno of a failure, nullopt when
// the system cannot for these two files (then they are copied by reading, from where it
// stopped).
std::optional<int> CopyInKernel(File& from, File& to);

} // namespace platform::detail
