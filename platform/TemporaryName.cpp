#include "platform/TemporaryName.h"

#include <cstdio>
#include <random>

namespace platform {

// The process id first, so that a later run can tell a temporary of a process that is gone (a
// crash) from one still in use by another run in the same folder.
std::string UniqueSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[40];
    std::snprintf(text, sizeof text, "%ld-%016llx", CurrentProcessId(),
                  static_cast<unsigned long long>(generator()));
    return text;
}

} // namespace platform
