#pragma once
// Names for temporary files that no two processes, nor two threads, ever share, and that tell
// which process made them, so a later run can find what a crash left.

#include <string>
#include <string_view>

namespace platform {

long CurrentProcessId();

// True when no process of that id runs any more. A process this one cannot see (another PID
// namespace, another machine) counts as gone.
bool ProcessGone(long pid);

// "<process id>-<16 hex digits>", random on every call.
std::string UniqueSuffix();

// The process id a UniqueSuffix() names, 0 when `text` is not one.
long OwnerOfUniqueSuffix(std::string_view text);

} // namespace platform
