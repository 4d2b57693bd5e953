// kestrune-fetch: the same dialog logic as the window, driven from the command line through the
// headless back end.

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsage = "Usage: kestrune-fetch [OPTION]...\n"
                               "Fetch terrain and land-cover tiles for a bounding box.\n"
                               "\n"
                               "  -h, --help     show this help and exit\n"
                               "  -V, --version  show the version and exit\n";

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version" || arg == "-V") {
            std::puts("kestrune-fetch (Kestrune) 1.0.1.7");
            return 0;
        }
        std::fprintf(stderr,
                     "kestrune-fetch: unrecognised argument '%s'\n"
                     "Try 'kestrune-fetch --help' for more information.\n",
                     argv[i]);
        return 2;
    }
    std::fputs(kUsage, stdout);
    return 0;
}
