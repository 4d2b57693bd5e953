#pragma once
// The program's arguments as UTF-8 text, as Kestrune keeps every path and name. Linux hands
// them over as they were typed; Windows hands main() the system's code page, which cannot hold
// every letter, so there they are read again from the wide command line.

#include <string>
#include <vector>

namespace platform {

std::vector<std::string> Utf8Arguments(int argc, char** argv);

} // namespace platform
