/*
 * Answers the help and version options as text on the given stream, so that the caller can end
 * without opening a window.
 */
#include "app/WindowOptions.h"

#include "resources/Version.h"

#include <cstring>

std::string WindowUsageText(std::string_view systemNote) {
    return "Usage: kestrune [OPTION]...\n"
           "Open the window that fetches terrain and land-cover tiles (SRTM 1\", USGS NED 1\"\n"
           "and 1/3\", NLCD 2021, Copernicus GLO-30 and GLO-90) covering a bounding box, and\n"
           "prepares them on disk. kestrune-fetch(1) does the same from the command line.\n"
           "\n"
           "  -h, --help           show this help and exit\n"
           "  -V, --version        show the version and exit\n"
           "\n" +
           std::string(systemNote);
}

// The first known option wins and the rest is not looked at: "--version --help" prints only the
// version. Arguments it does not know are passed over without a message, and nullopt means that no
// answer was given, so the window is still to be opened.
std::optional<int> AnswerWithoutWindow(int argc, char* const argv[], std::FILE* out,
                                       std::string_view systemNote) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::fputs(WindowUsageText(systemNote).c_str(), out);
            return 0;
        }
        if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0) {
            std::fprintf(out, "kestrune (Kestrune) %s\n", resources::kVersion);
            return 0;
        }
    }
    return std::nullopt;
}
