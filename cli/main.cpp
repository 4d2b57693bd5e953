// kestrune-fetch: the same dialog logic as the window, driven from the command line through the
// headless back end.

#include "cli/Options.h"
#include "cli/Run.h"
#include "platform/CommandLine.h"
#include "platform/Console.h"
#include "resources/Version.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    platform::PrepareConsoleOutput();
    std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
    // These pointers lead into the strings of `arguments`, which must therefore stay alive and
    // unchanged until parsing is over.
    std::vector<char*> utf8;
    for (std::string& argument : arguments)
        utf8.push_back(argument.data());
    // Ends the array as argv itself ends, with a null pointer; the count passed to the parser
    // leaves it out.
    utf8.push_back(nullptr);
    const cli::ParseResult parsed =
        cli::ParseOptions(static_cast<int>(arguments.size()), utf8.data());
    // Tested ahead of help and version, so a command line with a usage error exits with 2 even if
    // it also asked for one of those.
    if (!parsed.usageError.empty()) {
        std::fprintf(stderr,
                     "kestrune-fetch: %s\n"
                     "Try 'kestrune-fetch --help' for more information.\n",
                     parsed.usageError.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(cli::UsageText(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("kestrune-fetch (Kestrune) %s\n", resources::kVersion);
        return 0;
    }
    return cli::Run(parsed.options);
}
