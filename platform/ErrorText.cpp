#include "platform/ErrorText.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace platform {

std::string ErrorReason(int error) {
    if (error == ENOSPC)
        return "disk full";
    if (error == EDQUOT)
        return "disk quota exceeded";
    char buffer[256];
    // The GNU strerror_r returns the text, which may not be in the buffer.
    std::string text = strerror_r(error, buffer, sizeof buffer);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace platform
