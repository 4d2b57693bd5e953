#pragma once
// How a test starts a program on Windows: one command line, which the child's C run-time (or
// Wine, for a Linux program) splits again into the arguments.

#ifdef _WIN32
#include <string>

namespace testing_support {

// The argument in double quotes, with the backslashes before a quote (and at the end) doubled
// so that the child reads it back unchanged.
std::wstring CommandLineArgument(const std::wstring& argument);

} // namespace testing_support
#endif
