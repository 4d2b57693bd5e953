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

long OwnerOfUniqueSuffix(std::string_view text) {
    constexpr std::size_t kHexDigits = 16;
    const std::size_t dash = text.find('-');
    if (dash == 0 || dash == std::string_view::npos || text.size() != dash + 1 + kHexDigits ||
        dash > 18)
        return 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isHex = [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); };
    long pid = 0;
    for (const char c : text.substr(0, dash)) {
        if (!isDigit(c))
            return 0;
        pid = pid * 10 + (c - '0');
    }
    for (const char c : text.substr(dash + 1))
        if (!isHex(c))
            return 0;
    return pid;
}

} // namespace platform
