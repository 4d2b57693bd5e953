#pragma once
// Kestrune keeps paths as UTF-8 text (settings, options, the plan). std::filesystem::path takes
// a narrow string in the system's code page, which on Windows is not UTF-8: these convert
// explicitly, the same on every system.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// ".<name><suffix>" in the folder of `path`, the hidden name of a lock or a temporary kept beside
// a file. Windows paths may come with either separator.
std::string HiddenNameBeside(const std::string& path, std::string_view suffix);

} // namespace platform
