/*
 * Rebuilds the arguments as UTF-8 from the process's wide command line, since argv is in the ANSI
 * code page.
 */
#include "platform/CommandLine.h"

#include "platform/win32/Win32Support.h"

#include <shellapi.h>

namespace platform {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the split fails, argv is passed on as it is.
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(win32::Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

} // namespace platform
