#include "platform/ErrorText.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace platform {

std::string SystemErrorText(int error) {
    char buffer[256];
#ifdef _WIN32
    if (::strerror_s(buffer, sizeof buffer, error) != 0)
        buffer[0] = '\0';
    return buffer;
#else
    // The GNU strerror_r returns the text, which may not be in the buffer.
    return strerror_r(error, buffer, sizeof buffer);
#endif
}

std::string ErrorReason(int error) {
    if (error == ENOSPC)
        return "disk full";
#ifdef EDQUOT
    if (error == EDQUOT)
        return "disk quota exceeded";
#endif
    std::string text = SystemErrorText(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace platform
