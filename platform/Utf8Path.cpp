/*
 * Carries UTF-8 text into and out of filesystem paths by way of char8_t strings, and builds hidden
 * sibling names by plain text edits.
 */
#include "platform/Utf8Path.h"

namespace platform {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string HiddenNameBeside(const std::string& path, std::string_view suffix) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    // Without a separator the name starts at 0: with suffix ".tmp", "a/b.txt" gives "a/.b.txt.tmp"
    // and "b.txt" gives ".b.txt.tmp".
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, start) + "." + path.substr(start) + std::string(suffix);
}

} // namespace platform
